// Thinning a profile for drawing: at most four pairs per pixel column.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zel::app {

// The pairs to draw of a profile whose horizontal pixel positions are `x`
// (ascending) and whose values are `y`: of each run of pairs that falls in
// one column of `column` pixels, the first, the last, the lowest and the
// highest, in their order. A polyline through them covers, column by
// column, the same vertical extent as the polyline through every pair, so
// every peak and dip survives. Returns indices into x and y, ascending.
std::vector<std::size_t> DecimatedIndices(std::span<const double> x, std::span<const double> y, double column);

}  // namespace zel::app
