// The plot of one file's profile on the report page: a linear and a
// semi-logarithmic view of the pairs the exact area integrates (the row's
// exact_pairs, read in double precision) in time order, switched without
// script by a radio pair, each an inline SVG built from named parts (axes,
// curve, marks, legend). The legacy table serves only the first pair moved
// to t = 0, which is the legacy run's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/batch.h"

namespace zel::app {

struct PlotUnits {
  std::string time, concentration;  // as given; empty when not given
};

// The radio pair and both views for the row, the `number`-th file of the
// page (it makes the element ids unique).
std::string PlotHtml(const BatchRow& row, std::size_t number, const PlotUnits& units);

// Text made safe for HTML and XML content and attribute values.
std::string Escape(std::string_view text);

// The page's style rules the plots rely on.
extern const std::string_view kPlotStyle;

}  // namespace zel::app
