// Figures the benchmarks report beside their timings.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zel::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The one-minute load average (-1 when it cannot be read): a figure taken on
// a busy machine says so.
inline double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace zel::bench
