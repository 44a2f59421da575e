// Replicate figures: the mean and spread of a set of areas.
#include "app/report_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zel::app {

Spread SpreadOf(std::span<const double> values) {
  Spread spread;
  double largest = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    spread.min = spread.n == 0 ? v : std::min(spread.min, v);
    spread.max = spread.n == 0 ? v : std::max(spread.max, v);
    largest = std::max(largest, std::fabs(v));
    ++spread.n;
  }
  if (spread.n == 0) return spread;
  // Values scaled by a power of two so that the largest lies in [1, 2): no
  // sum or square can overflow, and a scale of ordinary values is exact.
  const int scale = largest > 0 ? std::ilogb(largest) : 0;
  const auto n = static_cast<double>(spread.n);
  double sum = 0;
  for (double v : values) {
    if (std::isfinite(v)) sum += std::ldexp(v, -scale);
  }
  const double mean = sum / n;
  spread.mean = std::ldexp(mean, scale);
  if (spread.n < 2) return spread;
  double squares = 0;
  for (double v : values) {
    if (std::isfinite(v)) squares += (std::ldexp(v, -scale) - mean) * (std::ldexp(v, -scale) - mean);
  }
  const double sd = std::sqrt(squares / (n - 1));
  // Beyond the double range (values near the largest double, of both
  // signs), the figure is left out.
  constexpr int kLargestExponent = std::numeric_limits<double>::max_exponent - 1;
  if (sd > 0 && std::ilogb(sd) + scale > kLargestExponent) return spread;
  spread.sd = std::ldexp(sd, scale);
  if (mean == 0.0) return spread;
  if (sd == 0 || std::ilogb(sd) - std::ilogb(mean) < kLargestExponent - 10) {
    spread.rsd_percent = 100.0 * sd / std::fabs(mean);
  }
  return spread;
}

std::string Figure(double value) {
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
  return std::string(text, end);
}

}  // namespace zel::app
