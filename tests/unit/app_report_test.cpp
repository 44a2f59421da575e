// The report's building blocks: SHA-256 against the standard vectors,
// decimal ticks, the thinning of long profiles, the replicate figures and
// the record's texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/batch_report.h"
#include "app/report_axis.h"
#include "app/report_decimate.h"
#include "app/report_summary.h"
#include "app/sha256.h"

namespace zel::app {
namespace {

// Each case hashes the whole input in one call and compares the lowercase hex text; the
// million-byte input runs through many 64-byte blocks before the final padding.
TEST(Sha256, StandardVectors) {
  const std::string million(1000000, 'a');
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The failure message prints the input's size rather than the input, since one input is a
  // million characters long.
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  std::string text;
  // The values i * 7 + 3 pass 255 and wrap modulo 256 on the cast, so the 300 bytes mix high and
  // low bytes and fill more than four 64-byte blocks.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
  const std::string whole = Sha256Hex(text);
  // SHA-256 pads into 64-byte blocks with one marker byte and an 8-byte length, so 55 and 56
  // straddle the point where padding spills into another block, and 63, 64 and 65 straddle a block
  // edge; sizes 1 and 3 split every block over many calls.
  for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 128u}) {
    Sha256 hash;
    // The last piece is shorter when 300 is not a multiple of the size: with 64 it is 44 bytes,
    // with 55 it is 25.
    for (std::size_t at = 0; at < text.size(); at += piece) hash.Update(std::string_view(text).substr(at, piece));
    EXPECT_EQ(hash.HexDigest(), whole) << "pieces of " << piece;
  }
}

// from_chars leaves value untouched when nothing parses, so a bad label reads back as 0 and fails
// unless its tick is 0.
double Parse(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Every tick inside the range, evenly spaced by 1, 2 or 5 times a power of
// ten, labelled with text that reads back to its value, and not too few.
TEST(ReportAxis, TicksAreDecimalStepsInsideTheRange) {
  // The rows reach very narrow spans around large values, spans that cross zero, magnitudes down
  // to float subnormals and ends near the largest doubles.
  struct Case {
    double low, high;
    int count;
  } cases[] = {{0, 6, 7},       {0, 1, 5},          {-0.3, 2.05, 5},   {1e-7, 3.5e-7, 7},  {2.5e6, 2.50003e6, 5},
               {-40, -10, 7},   {0.1, 0.7, 5},      {0, 1e30, 5},      {3, 3.0000005, 5},  {-1.5e-30, 1.5e-30, 4},
               {0, 99.95, 7},   {17.999, 18.001, 7}, {0, 3.4e38, 7},   {1e-45, 9e-45, 5},
               {-9e299, 9e299, 7}, {0, 1.05e300, 6}};
  for (const Case& c : cases) {
    const std::vector<Tick> ticks = LinearTicks(c.low, c.high, c.count);
    // Two ticks are the least that gives the step every later check uses.
    ASSERT_GE(ticks.size(), 2u) << c.low << " " << c.high;
    EXPECT_LE(ticks.size(), static_cast<std::size_t>(c.count) + 1) << c.low << " " << c.high;
    const double step = ticks[1].value - ticks[0].value;
    // The nudge keeps a step that subtraction left just under a power of ten in its own decade:
    // 0.09999999999 alone gives exponent -2 and a leading 9.999, but times 1.0000001 it gives -1
    // and a leading 1.
    const int exponent = DecimalExponent(step * 1.0000001);
    const double leading = step / PowerOfTen(exponent);
    EXPECT_TRUE(std::fabs(leading - 1) < 1e-6 || std::fabs(leading - 2) < 1e-6 || std::fabs(leading - 5) < 1e-6)
        << "step " << step;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i].value, c.low);
      EXPECT_LE(ticks[i].value, c.high);
      // The tolerance scales with the tick, so a zero tick must read back as exactly zero.
      EXPECT_NEAR(Parse(ticks[i].label), ticks[i].value, std::fabs(ticks[i].value) * 1e-15) << ticks[i].label;
      if (i > 0) {
        EXPECT_NEAR(ticks[i].value - ticks[i - 1].value, step, step * 1e-6);
      }
    }
    // No room is left for one more tick at either end.
    EXPECT_LT(ticks.front().value - step, c.low + step * 1e-9);
    // With range 0 to 6 and step 1, the first tick 0 minus 1 lies below 0 and the last tick 6 plus
    // 1 above 6; the slack of 1e-9 steps absorbs rounding in ticks that sit on an end.
    EXPECT_GT(ticks.back().value + step, c.high - step * 1e-9);
  }
  // A range of no width and one with an infinite end both give no ticks, so callers must accept an
  // empty result.
  EXPECT_TRUE(LinearTicks(1, 1, 5).empty());
  EXPECT_TRUE(LinearTicks(0, INFINITY, 5).empty());
}

// The choice between plain and exponent form follows the exponent as given: 25 with exponent 6
// prints in full, while 1 with exponent 7 prints as 1e7; trailing zeros go (100e-2 is "1") and a
// zero mantissa prints "0" whatever its exponent.
TEST(ReportAxis, DecimalTextIsExact) {
  struct Case {
    std::int64_t digits;
    int exponent;
    const char* text;
  } cases[] = {{0, -3, "0"},     {5, -2, "0.05"},   {-35, -1, "-3.5"},   {12, 1, "120"},   {100, -2, "1"},
               {1, 6, "1000000"}, {1, 7, "1e7"},    {25, 6, "25000000"}, {1, -6, "0.000001"}, {1, -7, "1e-7"},
               {15, -8, "1.5e-7"}, {-2, 30, "-2e30"}, {123, -3, "0.123"}};
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.digits, c.exponent), c.text) << c.digits << "e" << c.exponent;
}

// 0.25 is exact in binary, so it is a true tie and goes away from zero in both signs; -0.04 rounds
// to zero and prints without a minus sign, and 99.96 carries into a new digit.
TEST(ReportAxis, TenthsRoundHalfAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"}, {0.25, "0.3"}, {-0.25, "-0.3"}, {12.34, "12.3"}, {-0.04, "0"}, {99.96, "100"}, {-7, "-7"}};
  for (const Case& c : cases) EXPECT_EQ(Tenths(c.value), c.text) << c.value;
}

TEST(ReportAxis, LogarithmAndDecadesAgreeWithTheLibrary) {
  // The fixed seed repeats the same 20000 samples on every run; exponents from -45 to 38 span the
  // magnitudes a float can hold, subnormals included.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-45, 38);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::pow(10.0, exponent(random));
    EXPECT_NEAR(Log10(x), std::log10(x), 1e-13) << x;
    const int e = DecimalExponent(x);
    // Together the two checks pin e to the floor of log10(x): for x = 350, 10^2 <= 350 < 10^3
    // gives 2.
    EXPECT_LE(PowerOfTen(e), x);
    EXPECT_GT(PowerOfTen(e + 1), x);
  }
  // Positive powers up to 1e22 are exact doubles and parsing gives the correctly rounded double
  // for the negative ones, so PowerOfTen must match both bit for bit.
  for (int e = -22; e <= 22; ++e) EXPECT_EQ(PowerOfTen(e), Parse("1e" + std::to_string(e))) << e;
}

// A noisy baseline with spikes up and down, a few pixels apart: every spike
// survives, and each pixel column of the thinned line spans what the full
// line spans.
TEST(ReportDecimate, KeepsEverySpikeAndEachColumnsExtent) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(0, 1);
  const std::size_t n = 2000;
  std::vector<double> x(n), y(n);
  std::vector<std::size_t> spikes;
  for (std::size_t i = 0; i < n; ++i) {
    // x runs from 0 to 623.688 in steps of 0.312, so with 4 units a column the samples fall in 156
    // columns, about 12.8 each.
    x[i] = 624.0 * static_cast<double>(i) / n;
    y[i] = noise(random);
    // Spikes are at least 15 samples apart, 15 × 0.312 = 4.68 units, more than a column, so no two
    // share a column and each is its column's extreme.
    if (random() % 20 == 0 && (spikes.empty() || i - spikes.back() > 14)) {
      y[i] += random() % 2 ? 50 + noise(random) : -50 - noise(random);
      spikes.push_back(i);
    }
  }
  const std::vector<std::size_t> kept = DecimatedIndices(x, y, 4.0);
  // At most four kept points a column bounds the thinned line at 624 points, against 2000.
  EXPECT_LE(kept.size(), 4u * 156u);
  EXPECT_GT(spikes.size(), 60u);
  for (std::size_t s : spikes) EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), s)) << "spike " << s;
  // Keeping the first and last samples makes the thinned line cover the whole span of x.
  EXPECT_EQ(kept.front(), 0u);
  EXPECT_EQ(kept.back(), n - 1);
  // The vertical extent of each column, over the segments that cross it.
  auto extents = [&](const std::vector<std::size_t>& indices) {
    std::vector<std::pair<double, double>> columns(156, {INFINITY, -INFINITY});
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const std::size_t i = indices[k];
      // The largest x is 623.688, so x[i] / 4 stays below 156 and the index is in range.
      auto& column = columns[static_cast<std::size_t>(x[i] / 4.0)];
      column = {std::min(column.first, y[i]), std::max(column.second, y[i])};
    }
    return columns;
  };
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  // Equal extents mean each column's lowest and highest samples survive the thinning.
  EXPECT_EQ(extents(kept), extents(all));
  for (std::size_t k = 1; k < kept.size(); ++k) EXPECT_LT(kept[k - 1], kept[k]) << "time order";
}

// The rows show SpreadOf skipping NaN (three values give n = 2), giving no sd below two values, no
// rsd when the mean is zero, and dividing by n - 1: for 2, 4, 4, 4, 5, 5, 7, 9 the squared
// deviations sum to 32, 32 / 7 = 4.571 whose root is 2.1381, and 100 × 2.1381 / 5 = 42.76. The
// rows near 1e8 check that a spread near 1 survives values whose squares are near 1e16.
TEST(ReportSummary, ReplicateFigures) {
  struct Case {
    std::vector<double> values;
    std::size_t n;
    double mean;
    std::optional<double> sd, rsd;
  } cases[] = {
      {{}, 0, 0, std::nullopt, std::nullopt},
      {{4}, 1, 4, std::nullopt, std::nullopt},
      {{2, 4, 4, 4, 5, 5, 7, 9}, 8, 5, 2.138089935299395, 42.7617987059879},
      {{-1, 1}, 2, 0, 1.4142135623730951, std::nullopt},
      {{1e8 + 1, 1e8 + 2, 1e8 + 3}, 3, 1e8 + 2, 1.0, 100 / (1e8 + 2)},
      {{1e8 + 0.1, 1e8 + 0.2, 1e8 + 0.4}, 3, 100000000.23333333, 0.15275252869308462, 1.5275252833666206e-07},
      {{3, NAN, 5}, 2, 4, 1.4142135623730951, 35.35533905932738},
  };
  for (const Case& c : cases) {
    const Spread s = SpreadOf(c.values);
    EXPECT_EQ(s.n, c.n);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    ASSERT_EQ(s.sd.has_value(), c.sd.has_value());
    if (c.sd) {
      EXPECT_NEAR(*s.sd, *c.sd, 1e-12 * *c.sd);
    }
    ASSERT_EQ(s.rsd_percent.has_value(), c.rsd.has_value());
    if (c.rsd) {
      EXPECT_NEAR(*s.rsd_percent, *c.rsd, 1e-9 * *c.rsd);
    }
  }
  const Spread s = SpreadOf(std::vector<double>{3, -2, 8});
  EXPECT_EQ(s.min, -2);
  EXPECT_EQ(s.max, 8);
  // Figure keeps six significant digits and turns to exponent form for large values.
  EXPECT_EQ(Figure(2.138089935299395), "2.13809");
  EXPECT_EQ(Figure(1234567890.0), "1.234568e+09");
}

TEST(ReportRecord, DateTimeAndCommandLine) {
  struct Date {
    std::int64_t seconds;
    const char* text;
  } dates[] = {{0, "1970-01-01T00:00:00Z"},          {951782400, "2000-02-29T00:00:00Z"},
               {1796902805, "2026-12-10T11:40:05Z"}, {-1, "1969-12-31T23:59:59Z"},
               {4107542399, "2100-02-28T23:59:59Z"}, {4107542400, "2100-03-01T00:00:00Z"}};
  // The rows cover the epoch, a leap day, a second before the epoch and the seconds either side of
  // the end of February in a century year that is not a leap year.
  for (const Date& d : dates) EXPECT_EQ(IsoUtc(d.seconds), d.text) << d.seconds;
  // Arguments with a blank, a quote or no characters are wrapped in single quotes, with an inner
  // quote written as '\'' to close, escape and reopen; x/y-1.dat stays bare.
  EXPECT_EQ(CommandLineText({"--batch", "a b.dat", "it's", "", "x/y-1.dat"}),
            "zelvantor --batch 'a b.dat' 'it'\\''s' '' x/y-1.dat");
}

}  // namespace
}  // namespace zel::app
