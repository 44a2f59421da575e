// Min/max decimation per pixel column.
#include "app/report_decimate.h"

#include <algorithm>
#include <cmath>

namespace zel::app {

std::vector<std::size_t> DecimatedIndices(std::span<const double> x, std::span<const double> y, double column) {
  std::vector<std::size_t> kept;
  std::size_t begin = 0;
  while (begin < x.size()) {
    // Pairs share a column when floor(x / column) agrees, and ascending x makes each column one
    // contiguous run: with column 4, x = 1 and 3.9 fall in bucket 0, while x = 4 starts bucket 1.
    const double bucket = std::floor(x[begin] / column);
    std::size_t end = begin + 1, lowest = begin, highest = begin;
    for (; end < x.size() && std::floor(x[end] / column) == bucket; ++end) {
      // Strict comparisons keep the earliest index among equal lowest or highest values.
      if (y[end] < y[lowest]) lowest = end;
      if (y[end] > y[highest]) highest = end;
    }
    std::size_t picks[] = {begin, lowest, highest, end - 1};
    // Sorting keeps the indices ascending and puts repeats side by side, so the check below drops
    // them: a run of one pair yields one index.
    std::sort(std::begin(picks), std::end(picks));
    for (std::size_t pick : picks) {
      if (kept.empty() || kept.back() != pick) kept.push_back(pick);
    }
    begin = end;
  }
  return kept;
}

}  // namespace zel::app
