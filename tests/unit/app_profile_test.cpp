// The profile interpolant: matches, brackets, steps at repeated times,
// unsorted tables, the ends, and its searches agreeing with the plain scan
// bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "app/peak_area.h"
#include "integration/gauss_kronrod.h"
#include "tests/support/seams.h"

namespace zel::app {
namespace {

// Loads the pairs, with stale entries beyond them (as a shorter second
// table leaves behind) that must never be read.
void Load(const std::vector<std::pair<float, float>>& pairs) {
  ResetTable();
  Table& table = ProfileTable();
  for (auto [t, c] : pairs) {
    table.t[table.n] = t;
    table.c[table.n] = c;
    ++table.n;
  }
  for (std::size_t j = pairs.size(); j < table.t.size(); ++j) {
    table.t[j] = -1.0e30f;
    table.c[j] = 99.0f;
  }
  NoteTableChanged();
}

// The match tolerance: the single nearest to 1.0e-8.
const float kTolerance = std::bit_cast<float>(std::uint32_t{0x322BCC77});
const float kInfinity = std::numeric_limits<float>::infinity();

struct Case {
  const char* name;
  std::vector<std::pair<float, float>> table;
  float x;
  float expected;
};

TEST(Fprof, WorkedValues) {
  const std::vector<Case> cases = {
      {"midpoint of a rising segment", {{0, 0}, {4, 1}, {6, 1}}, 2.0f, 0.5f},
      {"measured time", {{0, 0}, {4, 1}, {6, 1}}, 4.0f, 1.0f},
      {"flat segment", {{0, 0}, {4, 1}, {6, 1}}, 5.0f, 1.0f},
      {"quarter of a segment", {{0, 0}, {4, 1}, {6, 1}}, 1.0f, 0.25f},
      {"first time", {{0, 7}, {4, 1}}, 0.0f, 7.0f},
      {"times around zero", {{-2, 0}, {0, 2}, {2, 0}}, 1.0f, 1.0f},
      {"last time", {{0, 7}, {4, 1}}, 4.0f, 1.0f},
      {"repeated time takes the earlier entry", {{0, 0}, {2, 1}, {2, 3}, {4, 3}}, 2.0f, 1.0f},
      {"left of a repeated time", {{0, 0}, {2, 1}, {2, 3}, {4, 3}}, 1.0f, 0.5f},
      {"right of a repeated time", {{0, 0}, {2, 1}, {2, 3}, {4, 3}}, 3.0f, 3.0f},
      {"unsorted: first entry beyond x decides", {{0, 0}, {10, 10}, {5, 0}}, 3.0f, 3.0f},
      {"within the tolerance of a time", {{0, 42}, {1, 0}}, 5.0e-9f, 42.0f},
      // Searched (the table is unsorted): the entry a hair below x matches,
      // where the steep segment before it would give 1000000.0625.
      {"unsorted: within the tolerance above a time", {{0, 0}, {0.01f, 1.0e6f}, {0.005f, 3}},
       std::nextafter(0.01f, 1.0f), 1.0e6f},
      {"just outside the tolerance", {{0, 0}, {1, 1}}, 2.0e-8f, 2.0e-8f},
      {"exactly the tolerance away", {{0, 0}, {1, 1}}, kTolerance, kTolerance},
      {"below the first entry", {{2, 5}, {4, 1}}, 1.0f, 5.0f},
      {"above every entry", {{2, 5}, {4, 1}}, 9.0f, 1.0f},
      {"empty table", {}, 3.0f, 0.0f},
      {"exactly the tolerance below a later time", {{0, 0}, {2 * kTolerance, 1}}, kTolerance, 0.5f},
      {"just below the last time, the first far below", {{-1.0e30f, 0}, {0.5f, 1}, {1, 2}}, 0.99999994f,
       1.99999988f},
      {"a first time of minus infinity", {{-kInfinity, 3}, {0, 0}, {1, 1}}, 0.5f, 0.5f},
      {"a last time of infinity", {{0, 0}, {1, 1}, {kInfinity, 1}}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.table);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(FPROF(c.x)), std::bit_cast<std::uint32_t>(c.expected))
        << FPROF(c.x) << " vs " << c.expected;
  }
}

TEST(Fprof, InterpolatesInDoubleAndRoundsOnce) {
  // (x - T(j-1)) and the slope in double: 1/3 of the way along [0, 3] from
  // 0 to 1 is the single nearest to 1/3, not a product of rounded singles.
  Load({{0, 0}, {3, 1}});
  EXPECT_EQ(FPROF(1.0f), static_cast<float>(1.0 / 3.0));
  Load({{1, 0.1f}, {1.7f, 0.9f}});
  const double slope = (double{0.9f} - double{0.1f}) / (double{1.7f} - double{1.0f});
  EXPECT_EQ(FPROF(1.3f), static_cast<float>(slope * (double{1.3f} - 1.0) + double{0.1f}));
}

TEST(Fprof, SortednessIsNotedWhenTheTableChanges) {
  Load({{0, 0}, {1, 1}, {1, 2}, {3, 3}});
  EXPECT_TRUE(ProfileTable().ascending);
  Load({{0, 0}, {10, 10}, {5, 0}});
  EXPECT_FALSE(ProfileTable().ascending);
}

// The interpolant as its contract reads, entry by entry in file order: the
// first entry within the tolerance of x gives its concentration; the first
// beyond x is interpolated with the one before it (below the first entry:
// C(1)); above every entry: C(N).
float Scanned(const std::vector<std::pair<float, float>>& pairs, float single_x) {
  const double x = single_x;
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const double t = pairs[j].first;
    if (std::fabs(x - t) < kTolerance) return pairs[j].second;
    if (t > x) {
      if (j == 0) return pairs[0].second;
      const double t0 = pairs[j - 1].first, c0 = pairs[j - 1].second;
      const double slope = (pairs[j].second - c0) / (t - t0);
      return static_cast<float>(slope * (x - t0) + c0);
    }
  }
  return pairs.empty() ? 0.0f : pairs.back().second;
}

// Tables as files hold them: times in steps of 10/(n-1) printed to four
// decimals, jittered steps, steps growing like a sampling schedule, repeated
// times and times closer than the tolerance, and, now and then, an unsorted
// table; from 1 to 2000 pairs.
std::vector<std::pair<float, float>> RandomTable(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int kind = static_cast<int>(random() % 5);
  const int n = kind == 0 ? 2000 : 1 + static_cast<int>(random() % (kind == 1 ? 2000 : 60));
  const float offset = kind == 4 ? 1.0e5f * unit(random) : 0.0f;
  std::vector<std::pair<float, float>> pairs;
  float t = offset;
  for (int i = 0; i < n; ++i) {
    if (kind <= 1) {
      t = static_cast<float>(std::round(1.0e4 * 10.0 * i / std::max(1, n - 1)) / 1.0e4);
    } else if (kind == 2) {
      t = i == 0 ? 0.0f : t * 1.5f + unit(random);
    } else {
      const unsigned step = random() % 6;
      if (step == 0) t = std::nextafter(t, 1.0e30f);
      else if (step == 1) t += kTolerance * unit(random);
      else if (step != 2) t += 2.0f * unit(random);
    }
    pairs.emplace_back(t, 10.0f * unit(random) - 5.0f);
  }
  if (random() % 10 == 0 && n > 2) std::swap(pairs[1], pairs[n - 1]);
  return pairs;
}

// The 21 nodes of the rule over [a, b] in the order it asks for them: the
// centre, then the pairs centre -+ offset from the outermost inwards, Gauss
// nodes first; each argument rounded as the rule rounds it.
std::vector<float> RuleNodes(float a, float b) {
  const float centre = static_cast<float>((static_cast<double>(b) + a) * 0.5);
  const float halfw = static_cast<float>((static_cast<double>(b) - a) * 0.5);
  std::vector<float> nodes = {centre};
  for (int k : {1, 3, 5, 7, 9, 0, 2, 4, 6, 8}) {
    const float offset = static_cast<float>(static_cast<double>(halfw) * integration::kXgk[k]);
    nodes.push_back(static_cast<float>(static_cast<double>(centre) - offset));
    nodes.push_back(static_cast<float>(static_cast<double>(centre) + offset));
  }
  return nodes;
}

// The searches are only an optimisation: in the order the integrator asks
// (the rule over [T(1), T(N)], then over the halves of subintervals picked
// at random, as bisection goes), and at times picked anywhere, FPROF must
// give the plain scan's value bit for bit; so must FPROFValues for the
// rule's nodes as a group.
TEST(Fprof, SearchesAgreeWithTheScanBitForBit) {
  // Differences from the guessed entry and the one before it of exactly the
  // tolerance, either way.
  const struct {
    std::vector<std::pair<float, float>> pairs;
    float x;
  } edges[] = {{{{0, 0}, {kTolerance, 0}, {1, 1.0e8f}}, 2 * kTolerance},
               {{{0, 0}, {2 * kTolerance, 1}, {1, 1.0e8f}}, kTolerance},
               {{{0, 5}, {1, 1.0e8f}}, kTolerance}};
  for (const auto& edge : edges) {
    Load(edge.pairs);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(FPROF(edge.x)), std::bit_cast<std::uint32_t>(Scanned(edge.pairs, edge.x)))
        << edge.x;
  }
  std::mt19937 random(20261210);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::pair<float, float>> pairs = RandomTable(random);
    Load(pairs);
    const auto check = [&](float x) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(FPROF(x)), std::bit_cast<std::uint32_t>(Scanned(pairs, x)))
          << "round " << round << " n " << pairs.size() << " x " << std::hexfloat << x;
    };
    const float first = pairs.front().first, last = pairs.back().first;
    std::vector<std::pair<float, float>> subintervals = {{first, last}};
    for (int pass = 0; pass < 60; ++pass) {
      const std::size_t pick = random() % subintervals.size();
      const auto [a, b] = subintervals[pick];
      const float middle = static_cast<float>((static_cast<double>(b) + a) * 0.5);
      subintervals[pick] = {a, middle};
      subintervals.emplace_back(middle, b);
      for (const auto& [lo, hi] : {std::pair{a, middle}, std::pair{middle, b}}) {
        const std::vector<float> nodes = RuleNodes(lo, hi);
        for (const float x : nodes) check(x);
        // The same values asked for as a group, as the rule asks for them.
        std::vector<float> values(nodes.size());
        FPROFValues(nodes, values);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(Scanned(pairs, nodes[i])))
              << "round " << round << " group value " << i;
        }
      }
    }
    // Times anywhere, at entries, next to them, and beyond both ends.
    for (int k = 0; k < 200; ++k) {
      float x = first - 1.0f + (last - first + 2.0f) * unit(random);
      if (k % 4 == 0) x = pairs[random() % pairs.size()].first;
      if (k % 8 == 1) x = std::nextafter(x, -1.0e30f);
      if (k % 8 == 2) x = std::nextafter(x, 1.0e30f);
      check(x);
    }
  }
}

}  // namespace
}  // namespace zel::app
