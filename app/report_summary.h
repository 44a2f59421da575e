// The replicate figures of the report's summary: n, mean, standard
// deviation, relative standard deviation, minimum and maximum of a set of
// areas.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace zel::app {

struct Spread {
  std::size_t n = 0;
  double mean = 0, min = 0, max = 0;
  std::optional<double> sd;           // sample standard deviation (n - 1); from 2 values on
  std::optional<double> rsd_percent;  // 100 sd / |mean|; when the mean is not 0
};

// Two passes (the mean, then the squared deviations from it), in double,
// over the values scaled by a power of two, so that values anywhere in the
// double range neither overflow nor trap. Values that are not finite are
// left out; so is a standard deviation beyond the double range, and a
// relative one near it.
Spread SpreadOf(std::span<const double> values);

// Seven significant digits, the shortest such text ("12.5", "0.0001234",
// "1.234568e+09"); the same on every system.
std::string Figure(double value);

}  // namespace zel::app
