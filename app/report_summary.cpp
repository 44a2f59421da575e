// Replicate figures: the mean and spread of a set of areas.
#include "app/report_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zel::app {

Spread SpreadOf(std::span<const double> values) {
  Spread spread;
  double sum = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    spread.min = spread.n == 0 ? v : std::min(spread.min, v);
    spread.max = spread.n == 0 ? v : std::max(spread.max, v);
    sum += v;
    ++spread.n;
  }
  if (spread.n == 0) return spread;
  spread.mean = sum / static_cast<double>(spread.n);
  if (spread.n < 2) return spread;
  double squares = 0;
  for (double v : values) {
    if (std::isfinite(v)) squares += (v - spread.mean) * (v - spread.mean);
  }
  spread.sd = std::sqrt(squares / static_cast<double>(spread.n - 1));
  if (spread.mean != 0.0) spread.rsd_percent = 100.0 * *spread.sd / std::fabs(spread.mean);
  return spread;
}

std::string Figure(double value) {
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
  return std::string(text, end);
}

}  // namespace zel::app
