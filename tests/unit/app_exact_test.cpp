#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/exact.h"
#include "app/peak_area.h"
#include "runtime/fpenv.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"

namespace zel::app {
namespace {

using recio::DoublePair;

// An exact sum of doubles: a fixed-point integer whose lowest bit is 2^-1200
// (below every double), in 32-bit limbs held in 64-bit signed words so that
// carries can wait until the end.
class ExactSum {
 public:
  void Add(double x) {
    if (x == 0.0) return;
    int exponent = 0;
    const double m = std::frexp(x, &exponent);  // x = m 2^exponent, 0.5 <= |m| < 1
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(m, 53));  // exact: 53 bits
    AddShifted(mantissa, exponent - 53 - kLowest);
  }
  // An approximation of the sum, good to far more than the test needs.
  double Value() {
    Normalise();
    // Negative: the top limb holds the sign; negate so that every limb is
    // non-negative and the sum below cannot meet infinities of both signs.
    const bool negative = limbs_.back() < 0;
    if (negative) {
      for (std::int64_t& limb : limbs_) limb = -limb;
      Normalise();
    }
    double value = 0.0;
    for (std::size_t i = 0; i < kLimbs; ++i) value += std::ldexp(static_cast<double>(limbs_[i]), static_cast<int>(32 * i) + kLowest);
    return negative ? -value : value;
  }

 private:
  static constexpr int kLowest = -1200;
  static constexpr std::size_t kLimbs = 72;  // 2304 bits: up to 2^1204
  void AddShifted(std::int64_t mantissa, int shift) {
    const bool negative = mantissa < 0;
    std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -mantissa : mantissa);
    std::size_t word = static_cast<std::size_t>(shift / 32);
    const int bit = shift % 32;
    // magnitude << bit spans at most 85 bits: three limbs.
    unsigned __int128 wide = static_cast<unsigned __int128>(magnitude) << bit;
    for (; wide != 0; ++word, wide >>= 32) {
      const auto limb = static_cast<std::int64_t>(static_cast<std::uint64_t>(wide & 0xffffffffu));
      limbs_[word] += negative ? -limb : limb;
    }
    if (++pending_ == 1 << 20) Normalise();
  }
  void Normalise() {
    for (std::size_t i = 0; i + 1 < kLimbs; ++i) {
      const std::int64_t carry = limbs_[i] >> 32;  // floor division by 2^32
      limbs_[i] -= carry * (std::int64_t{1} << 32);
      limbs_[i + 1] += carry;
    }
    pending_ = 0;
  }
  std::array<std::int64_t, kLimbs> limbs_{};
  int pending_ = 0;
};

// a + b as two doubles whose sum is exact.
void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// The exact rational value of twice the trapezoid sum minus twice `computed`,
// and twice the sum of the absolute trapezoids. (t1 - t0) = s + e and
// (c0 + c1) = u + f exactly (two-sum), and each of the four products is
// exactly its rounded value plus the fused multiply-add's remainder, as long
// as nothing underflows, which the data of these tests never does.
void Difference(const std::vector<DoublePair>& p, double computed, double& error, double& magnitude) {
  ExactSum sum;
  magnitude = 0.0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    double s, e, u, f;
    TwoSum(p[i].t, -p[i - 1].t, s, e);
    TwoSum(p[i - 1].c, p[i].c, u, f);
    for (auto [x, y] : {std::pair{s, u}, {s, f}, {e, u}, {e, f}}) {
      const double product = x * y;
      sum.Add(product);
      sum.Add(std::fma(x, y, -product));
    }
    magnitude += std::fabs(s * u);
  }
  sum.Add(-2.0 * computed);
  error = sum.Value();
}

// cmax .. tlast by their definitions over the pairs in file order.
void CheckPeaks(const std::vector<DoublePair>& file_order, const ExactResult& r) {
  if (file_order.empty()) {
    EXPECT_FALSE(r.cmax || r.tmax || r.clast || r.tlast);
    return;
  }
  double cmax = file_order[0].c;
  for (const DoublePair& p : file_order) cmax = std::max(cmax, p.c);
  double tmax = INFINITY;
  for (const DoublePair& p : file_order) if (p.c == cmax) tmax = std::min(tmax, p.t);
  EXPECT_EQ(r.cmax, cmax);
  EXPECT_EQ(r.tmax, tmax);
  // The last pair in time order above zero: the latest time, and of several
  // pairs at that time the last in the file.
  const DoublePair* last = nullptr;
  for (const DoublePair& p : file_order) if (p.c > 0 && (last == nullptr || p.t >= last->t)) last = &p;
  EXPECT_EQ(r.clast.has_value(), last != nullptr);
  if (last != nullptr) {
    EXPECT_EQ(r.clast, last->c);
    EXPECT_EQ(r.tlast, last->t);
  }
}

void CheckAgainstExact(const std::string& name, const std::string& bytes) {
  SCOPED_TRACE(name);
  PreparedText prepared;
  PrepareText(bytes, {}, prepared);
  const ExactReading reading = ReadExact(bytes, prepared, {});
  const recio::DoublePairs file_order = recio::ReadDoublePairs(bytes);
  if (!reading.exact) {
    EXPECT_NE(file_order.status, 0);
    return;
  }
  ASSERT_EQ(reading.exact->points, file_order.pairs.size());
  std::vector<DoublePair> sorted = file_order.pairs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const DoublePair& a, const DoublePair& b) { return a.t < b.t; });
  double error = 0.0, magnitude = 0.0;
  Difference(sorted, reading.exact->auc_trapezoid, error, magnitude);
  EXPECT_LE(std::fabs(error), 1e-12 * magnitude) << "auc " << reading.exact->auc_trapezoid;
  CheckPeaks(file_order.pairs, *reading.exact);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExactArea, TranscriptDataFilesAgreeWithExactSums) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZEL_SOURCE_DIR "/tests/e2e/cases")) {
    if (!entry.is_regular_file() || entry.path().parent_path().filename() != "files") continue;
    CheckAgainstExact(entry.path().string(), ReadFile(entry.path()));
    ++files;
  }
  EXPECT_GT(files, 30);
}

// Profiles that make naive sums go wrong: thousands of noisy points, large
// time offsets with small steps, cancelling signs, times out of order and
// repeated, magnitudes from 1e-6 to 1e6.
TEST(ExactArea, GeneratedProfilesAgreeWithExactSums) {
  std::mt19937_64 random(20261210);
  for (int k = 0; k < 300; ++k) {
    const int n = k % 25 == 0 ? 2001 + static_cast<int>(random() % 9000) : static_cast<int>(random() % 600);
    const double scale = std::pow(10.0, static_cast<int>(random() % 13) - 6);
    const double offset = k % 4 == 0 ? 1e6 : 0.0;
    std::normal_distribution<> noise(0.0, k % 3 == 0 ? 1.0 : 0.01);
    std::string text;
    double t = offset;
    for (int i = 0; i < n; ++i) {
      const double step = k % 5 == 2 ? std::uniform_real_distribution<>(-1.0, 1.0)(random)
                                     : std::uniform_real_distribution<>(0.0, 0.1)(random);
      if (!(k % 7 == 3 && i % 9 == 0)) t += step;  // repeated times
      const double c = (std::exp(-std::pow((t - offset - n * 0.025) / 3.0, 2)) + noise(random)) * scale;
      char line[80];
      std::snprintf(line, sizeof line, k % 2 ? "%.17g %.17g\n" : "%.6g,%.6g\n", t, c);
      text += line;
    }
    CheckAgainstExact("generated " + std::to_string(k), text);
  }
  // A large trapezoid, then 100000 whose areas are each below half a unit in
  // the last place of the running sum: an uncompensated sum loses them all.
  std::string text = "0 1\n1 1\n";
  for (int i = 2; i < 100002; ++i) text += std::to_string(i) + " 4e-17\n";
  CheckAgainstExact("tiny trapezoids after a large one", text);
}

std::string Joined(const std::vector<std::string>& flags) {
  std::string out;
  for (const std::string& f : flags) out += (out.empty() ? "" : ";") + f;
  return out;
}

std::string Optional(const std::optional<double>& v) { return v ? DoubleText(*v) : "-"; }

// One small text per check, with the exact columns it gives.
TEST(ExactReading, FlagsAndColumns) {
  struct Row {
    const char* name;
    std::string text;
    ReadingOptions options;
    std::string columns;  // points auc cmax tmax clast tlast
    std::string flags;
  } rows[] = {
      {"plain", "0 0\n1 2\n2 0\n", {}, "3 2 2 1 2 1", ""},
      {"times not ascending", "0 0\n2 0\n1 2\n", {}, "3 2 2 1 2 1", "times-not-ascending"},
      {"repeated time, file order kept", "0 0\n1 2\n1 4\n2 0\n", {}, "4 3 4 1 4 1", "repeated-time"},
      {"repeated time apart", "1 1\n2 1\n1 3\n", {}, "3 2 3 1 1 2", "times-not-ascending;repeated-time"},
      {"decimal comma, tab", "0,35\t1,89\n", {}, "1 0 35 0 35 0", "decimal-comma;text-ignored"},
      {"decimal comma, semicolon", "0,35;1,89\n", {}, "-", "decimal-comma;line 1: \"35;1\""},
      {"byte-order mark shown", "\xEF\xBB\xBF" "0 1\n", {}, "-", "line 1: \"?0 1\""},
      {"decimal comma, blank", "0,35 1,89\n", {}, "1 0 35 0 35 0", "decimal-comma;text-ignored"},
      {"decimal comma after a one-character field", "5 1,5\n", {}, "1 0 1 5 1 5", "decimal-comma;text-ignored"},
      {"decimal comma after the line's first character", "1,5\t2\n", {}, "1 0 5 1 5 1", "decimal-comma;text-ignored"},
      {"comma-separated pairs", "0.35,1.89\n1,5\n", {}, "2 2.23925 5 1 5 1", ""},
      {"third column", "0 1 a\n1 1 b\n", {}, "2 1 1 0 1 1", "text-ignored"},
      {"no concentration above zero", "0 0\n1 -1\n", {}, "2 -0.5 0 0 - -", ""},
      {"empty", "", {}, "0 0 - - - -", ""},
      {"header", "Time (min),Conc\n0 1\n", {}, "-", "line 1: \"Time (min)\""},
      {"bad text cut and cleaned", "0 1\n\n  1 " + std::string(50, 'x') + "\x01\n", {}, "-",
       "line 3: \"" + std::string(40, 'x') + "\""},
      {"control character shown", "0 1\n1 a\x02;b\n", {}, "-", "line 2: \"a?;b\""},
      // Cut at 40 bytes, never inside a character.
      {"a two-byte character past the cut left out", "0 1\n1 " + std::string(39, 'x') + "\xC2\xB5g/l\n", {}, "-",
       "line 2: \"" + std::string(39, 'x') + "\""},
      {"a three-byte character across the cut left out", "0 " + std::string(38, 'x') + "\xE2\x82\xAC\n", {}, "-",
       "line 1: \"" + std::string(38, 'x') + "\""},
      {"a four-byte character before the cut kept", "0 " + std::string(36, 'x') + "\xF0\x9F\x98\x80yz\n", {}, "-",
       "line 1: \"" + std::string(36, 'x') + "\xF0\x9F\x98\x80\""},
      {"lenient: bom, header, units", "\xEF\xBB\xBFTime;Conc\n(min);(ng/mL)\n0;1\n1;3\n", {true, true},
       "2 2 3 1 3 1", "bom;skipped-lines:2"},
      {"lenient: missing values", "0,1\n1,NA\n2,\n3,blq\n,4\n4,<LOQ\n5,-\n6,nd\n7,2\n", {true, false}, "2 10.5 2 7 2 7",
       "missing-dropped:7"},
      {"lenient: a marker in a third column stays", "0 1 NA\n1 1 BLQ\n", {true, false}, "2 1 1 0 1 1", "text-ignored"},
      {"lenient: a repeat count starts a pair", "2*5\n1 2\n", {true, false}, "2 14 5 5 5 5", "times-not-ascending"},
      {"lenient: a date is no number", "2026-12-01\n0 1\n", {true, false}, "1 0 1 0 1 0", "skipped-lines:1"},
      {"lenient: header only before the first pair", "0 1\nTime 2\n", {true, false}, "-", "line 2: \"Time 2\""},
      {"lenient: bad line keeps its file line number", "h\nh\n0 1\n1 x\n", {true, false}, "-",
       "skipped-lines:2;line 4: \"x\""},
      {"lenient: a semicolon pair line is data, refused as without the option", "0;0\n1;2\n2;1\n", {true, false},
       "-", "line 1: \"0;0\""},
      {"lenient: a semicolon header skipped, its data refused", "Time (h);Conc\n0.5;1.2\n", {true, false}, "-",
       "skipped-lines:1;line 2: \"0.5;1.2\""},
      {"lenient: a missing value after a semicolon", "0;NA\n", {true, false}, "0 0 - - - -", "missing-dropped:1"},
      {"lenient decimal comma: semicolon pairs read", "Time (h);Conc\n0,5;1,2\n1;0\n", {true, true},
       "2 0.3 1.2 0.5 1.2 0.5", "skipped-lines:1"},
      {"decimal comma read", "0,5;1,5\n1,5\t2,5\n2,5 0\n", {false, true}, "3 3.25 2.5 1.5 2.5 1.5", ""},
      {"decimal comma: other commas stay separators", "0,5, 1\n", {false, true}, "1 0 1 0.5 1 0.5", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PreparedText prepared;
    PrepareText(row.text, row.options, prepared);
    ASSERT_EQ(prepared.text.size(), row.text.size());
    const ExactReading reading = ReadExact(row.text, prepared, row.options);
    std::string columns = "-";
    if (reading.exact) {
      const ExactResult& r = *reading.exact;
      columns = std::to_string(r.points) + " " + DoubleText(r.auc_trapezoid) + " " + Optional(r.cmax) + " " +
                Optional(r.tmax) + " " + Optional(r.clast) + " " + Optional(r.tlast);
    }
    EXPECT_EQ(columns, row.columns);
    EXPECT_EQ(Joined(reading.flags), row.flags);
  }
}

TEST(ExactReading, TooManyPointsStillGetsItsArea) {
  std::string text;
  for (int i = 0; i <= 2000; ++i) text += std::to_string(i) + " 1\n";
  PreparedText prepared;
  PrepareText(text, {}, prepared);
  const ExactReading reading = ReadExact(text, prepared, {});
  ASSERT_TRUE(reading.exact);
  EXPECT_EQ(reading.exact->points, 2001u);
  EXPECT_EQ(reading.exact->auc_trapezoid, 2000.0);
  EXPECT_EQ(Joined(reading.flags), "too-many-points");
}

// The table the exact reading fills is the table the legacy reads fill from
// the same bytes, value for value and with the same outcome; where those
// reads would fail within the pairs they take, the exact reading leaves
// them to it.
TEST(ExactReading, LegacyTableAsTheLegacyReadsFillIt) {
  auto pairs = [](int count, std::string_view at_2001 = "", std::string_view at_2002 = "") {
    std::string text;
    for (int i = 1; i <= count; ++i) {
      text += i == 2001 && !at_2001.empty() ? std::string(at_2001) : i == 2002 && !at_2002.empty() ? std::string(at_2002)
                                                                   : std::to_string(i) + ".25 " + std::to_string(i % 7) + "\n";
    }
    return text;
  };
  struct Row { std::string name, text; bool taken; } rows[] = {
      {"odd values", "0.1 -0\n-0.0 1e-46\n3.4028234e38 1.5-3\n2*7\n,5\n6 ,\n7/\n8 9 10\n 11\r\n12\r13", true},
      {"2000 pairs", pairs(2000), true},
      {"2001 pairs", pairs(2001), true},
      {"beyond single at 2002", pairs(2002, "", "1e39 1\n"), true},
      {"not a number at 2002", pairs(2002, "", "x 1\n"), true},
      {"beyond single at 2001", pairs(2001, "2 1e39\n"), false},
      {"not a number at 2001", pairs(2001, "2 x\n"), false},
      {"beyond single first", "1e39 1\n2 2\n", false},
      {"beyond double", "1e400 1\n", false},
      {"incomplete last pair", "1 2\n3\n", true},
  };
  test::ScratchDir dir("app_exact_");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PreparedText prepared;
    PrepareText(row.text, {}, prepared);
    const ExactReading reading = ReadExact(row.text, prepared, {});
    ASSERT_EQ(reading.legacy.has_value(), row.taken);
    if (!reading.legacy) continue;
    std::ofstream(dir / "p.dat", std::ios::binary) << row.text;
    // Each value's bits and the outcome, as the legacy reads leave them.
    test::ChildRun legacy = test::RunInChild([&] {
      ConnectDataFile(dir / "p.dat");
      const bool too_many = ReadTable() == TableRead::kTooManyPoints;
      const Table& table = ProfileTable();
      std::printf("%d", too_many);
      for (int i = 0; i < table.n; ++i) std::printf(" %08x %08x", std::bit_cast<std::uint32_t>(table.t[i]),
                                                    std::bit_cast<std::uint32_t>(table.c[i]));
      std::fflush(stdout);
    });
    std::string filled = reading.legacy->too_many ? "1" : "0";
    char bits[20];
    for (std::size_t i = 0; i < reading.legacy->t.size(); ++i) {
      std::snprintf(bits, sizeof bits, " %08x %08x", std::bit_cast<std::uint32_t>(reading.legacy->t[i]),
                    std::bit_cast<std::uint32_t>(reading.legacy->c[i]));
      filled += bits;
    }
    EXPECT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_EQ(filled, legacy.out);
  }
}

// Huge values neither trap nor lose the area: the sum is scaled by powers of
// two; an area beyond the double range is infinite.
TEST(ExactArea, HugeValuesDoNotTrap) {
  test::ChildRun run = test::RunInChild([] {
    fpenv::EnableTraps();
    const std::vector<DoublePair> rows[] = {
        {{-1e308, 1e300}, {1e308, 1e300}},
        {{0, 1e308}, {1e308, 1e308}},
        {{0, 1e-300}, {1e-10, 1e-300}, {1e300, 0}},
        {{0, 1}, {0x1p501, 1}},  // times scaled by 2 alone
    };
    for (const auto& pairs : rows) std::printf("%s ", DoubleText(ComputeExact(pairs).auc_trapezoid).c_str());
    std::fflush(stdout);
  });
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "inf inf 0.5 " + DoubleText(0x1p501) + " ");
}

TEST(ExactArea, LegacyInexactAtTheIntegratorsTolerance) {
  struct Row { float legacy; double exact; bool inexact; } rows[] = {
      {1.0f, 1.0, false},       {1.00009f, 1.0, false},   {1.00011f, 1.0, true},  {0.99989f, 1.0, true},
      {-1.00011f, -1.0, true},  {0.0f, 0.0, false},      {1e-30f, 0.0, true},
  };
  for (const Row& row : rows) EXPECT_EQ(LegacyInexact(row.legacy, row.exact), row.inexact) << row.legacy;
}

}  // namespace
}  // namespace zel::app
