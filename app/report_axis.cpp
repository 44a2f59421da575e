// Decimal ticks and plot numbers; see report_axis.h for why no library
// logarithm, power or printf is used here.
#include "app/report_axis.h"

#include <cmath>
#include <cstdlib>

namespace zel::app {

double PowerOfTen(int exponent) {
  // Below 1e-308 in two steps: 10^308 is the largest power there is.
  if (exponent < -308) return PowerOfTen(-308) / PowerOfTen(-308 - exponent);
  double power = 1.0;
  for (int i = 0; i < std::abs(exponent); ++i) power *= 10.0;
  return exponent >= 0 ? power : 1.0 / power;
}

int DecimalExponent(double value) {
  int exponent = 0;
  while (exponent > -400 && PowerOfTen(exponent) > value) --exponent;
  while (exponent < 308 && PowerOfTen(exponent + 1) <= value) ++exponent;
  return exponent;
}

double Log10(double value) {
  // value = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh((m-1)/(m+1)).
  constexpr double kSqrtHalf = 0.70710678118654752440, kLn2 = 0.69314718055994530942, kLn10 = 2.30258509299404568402;
  int e = 0;
  double m = std::frexp(value, &e);
  if (m < kSqrtHalf) {
    m *= 2.0;
    --e;
  }
  const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
  double sum = 0.0, power = z;
  for (int k = 1; k <= 29; k += 2) {
    sum += power / k;
    power *= z2;
  }
  return (2.0 * sum + e * kLn2) / kLn10;
}

std::string DecimalText(std::int64_t digits, int exponent) {
  const bool negative = digits < 0;
  std::string text = std::to_string(negative ? -digits : digits);
  if (digits != 0) {
    // Trailing zeros of the digits move into the exponent.
    while (text.size() > 1 && text.back() == '0') {
      text.pop_back();
      ++exponent;
    }
  } else {
    exponent = 0;
  }
  const int length = static_cast<int>(text.size());
  if (exponent > 6 || -exponent - length > 5) {
    // Scientific: d.ddd e±x
    const int scientific = exponent + length - 1;
    std::string mantissa = text.substr(0, 1);
    if (length > 1) {
      mantissa += '.';
      mantissa += text.substr(1);
    }
    text = mantissa + "e" + std::to_string(scientific);
  } else if (exponent >= 0) {
    text.append(exponent, '0');
  } else if (-exponent < length) {
    std::string point = text.substr(0, text.size() + exponent);
    point += '.';
    point += text.substr(text.size() + exponent);
    text = point;
  } else {
    text = "0." + std::string(-exponent - length, '0') + text;
  }
  return negative ? "-" + text : text;
}

std::vector<Tick> LinearTicks(double low, double high, int count) {
  std::vector<Tick> ticks;
  if (!(low < high) || !std::isfinite(low) || !std::isfinite(high) || count < 1) return ticks;
  const double raw = (high - low) / count;
  if (!(raw > 0.0) || !std::isfinite(raw)) return ticks;
  int exponent = DecimalExponent(raw);
  int digit = 1;
  for (int candidate : {1, 2, 5, 10}) {
    digit = candidate;
    if (candidate * PowerOfTen(exponent) >= raw) break;
  }
  if (digit == 10) {
    digit = 1;
    ++exponent;
  }
  // The value of tick k: k * digit * 10^exponent, rounded once.
  auto value = [&](std::int64_t k) {
    const double digits = static_cast<double>(k * digit);
    // 10^-exponent is beyond the doubles: divided in two steps.
    if (exponent < -308) return digits / PowerOfTen(-exponent - 300) / PowerOfTen(300);
    return exponent >= 0 ? digits * PowerOfTen(exponent) : digits / PowerOfTen(-exponent);
  };
  const double step = digit * PowerOfTen(exponent);
  std::int64_t first = static_cast<std::int64_t>(std::ceil(low / step));
  std::int64_t last = static_cast<std::int64_t>(std::floor(high / step));
  while (value(first) < low) ++first;
  while (value(first - 1) >= low) --first;
  while (value(last) > high) --last;
  while (value(last + 1) <= high) ++last;
  for (std::int64_t k = first; k <= last; ++k) ticks.push_back({value(k), DecimalText(k * digit, exponent)});
  return ticks;
}

std::vector<Tick> DecadeTicks(int low, int high) {
  std::vector<Tick> ticks;
  for (int e = low; e <= high; ++e) ticks.push_back({PowerOfTen(e), DecimalText(1, e)});
  return ticks;
}

std::string Tenths(double value) {
  const long long tenths = std::llround(value * 10.0);
  const long long whole = std::llabs(tenths);
  // Appended piece by piece: GCC 12 sees a false overlap in "-" + text.
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(whole / 10);
  if (whole % 10 != 0) {
    text += '.';
    text += static_cast<char>('0' + whole % 10);
  }
  return text;
}

}  // namespace zel::app
