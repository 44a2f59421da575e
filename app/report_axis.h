// The report's axes: tick values and labels from decimal steps, and the
// numbers a plot writes, all by arithmetic that rounds the same way on every
// system (IEEE additions, multiplications and divisions, integers; no
// library logarithm or power, no printf), so a page is the same bytes
// wherever it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::app {

// 10^exponent as the nearest double for |exponent| <= 22, else a value within
// a few units in the last place (or the nearest subnormal, or 0, far below
// 1e-308); the same bits on every system. Exponent at most 308.
double PowerOfTen(int exponent);

// The decimal exponent e with 10^e <= value < 10^(e+1) (value > 0, finite;
// 308 at most).
int DecimalExponent(double value);

// log10(value) for value > 0, finite, within 1e-15 relative.
double Log10(double value);

struct Tick {
  double value;       // where it goes, in data units
  std::string label;  // its exact decimal text
};

// Ticks k * step with step = 1, 2 or 5 times a power of ten, the smallest
// such step that gives at most `count` intervals over [low, high]; every
// tick lies inside [low, high]. Empty when low >= high or either is not finite.
std::vector<Tick> LinearTicks(double low, double high, int count);

// The decades 10^e for low <= e <= high, labelled as decimals.
std::vector<Tick> DecadeTicks(int low, int high);

// The decimal text of digits * 10^exponent: "120", "0.05", "-3.5", and
// "1e-12" style once the plain form would have more than six zeros.
std::string DecimalText(std::int64_t digits, int exponent);

// `value` rounded to tenths (half away from zero) as text: "12.3", "-0.5", "7".
std::string Tenths(double value);

}  // namespace zel::app
