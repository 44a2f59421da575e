// The 21-point rule: its tables, the order and arguments of the integrand
// calls, and the error estimate's floor and edge cases.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "integration/gauss_kronrod.h"
#include "integration/integration.h"
#include "integration/internal.h"
#include "tests/support/seams.h"

namespace zel::integration {
namespace {

constexpr float kEpsm = 1.1920929e-7f;  // 2^-23

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(IntegrationRuleTest, TablesHoldTheSinglesNearestTheExactRule) {
  // Bit patterns of the singles nearest the exact nodes and weights,
  // computed independently to 80 digits from the Legendre and Stieltjes
  // polynomials.
  const std::uint32_t xgk[11] = {0x3F7EE363, 0x3F7951F0, 0x3F6E1ECD, 0x3F5D74CB, 0x3F47E3AC, 0x3F2DEDC9,
                                 0x3F1010DA, 0x3EDDE600, 0x3E96BAA9, 0x3E187284, 0x00000000};
  const std::uint32_t wgk[11] = {0x3C3F9ADF, 0x3D055BB5, 0x3D6047B8, 0x3D99AE67, 0x3DBEB88F, 0x3DE00660,
                                 0x3DFCE95C, 0x3E09F137, 0x3E1233DB, 0x3E1748EB, 0x3E190841};
  const std::uint32_t wg[5] = {0x3D888AFC, 0x3E1909C6, 0x3E60582D, 0x3E89DD54, 0x3E974EF4};
  for (int k = 0; k < 11; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(Bits(kXgk[k]), xgk[k]);
    EXPECT_EQ(Bits(kWgk[k]), wgk[k]);
  }
  for (int j = 0; j < 5; ++j) {
    SCOPED_TRACE(j + 1);
    EXPECT_EQ(Bits(kWg[j]), wg[j]);
  }
}

// The rules applied to x^p on [-1, 1] in double, from the single tables.
double KronrodMoment(int p) {
  double sum = p == 0 ? kWgk[10] : 0.0;
  for (int k = 0; k < 10; ++k) sum += kWgk[k] * (std::pow(kXgk[k], p) + std::pow(-kXgk[k], p));
  return sum;
}
double GaussMoment(int p) {
  double sum = 0.0;
  for (int j = 0; j < 5; ++j) sum += kWg[j] * (std::pow(kXgk[2 * j + 1], p) + std::pow(-kXgk[2 * j + 1], p));
  return sum;
}
double ExactMoment(int p) { return p % 2 == 1 ? 0.0 : 2.0 / (p + 1); }

TEST(IntegrationRuleTest, NodesAndWeightsIntegratePolynomialsUpToTheirDegree) {
  // Exact up to the rounding of the tables to single precision.
  for (int p = 0; p <= 31; ++p) {
    SCOPED_TRACE(p);
    EXPECT_NEAR(KronrodMoment(p), ExactMoment(p), 1.0e-6 * ExactMoment(0));
    if (p <= 19) {
      EXPECT_NEAR(GaussMoment(p), ExactMoment(p), 1.0e-6 * ExactMoment(0));
    }
  }
  // Degree 20 is beyond the 10-point Gauss rule: a wrong node order would
  // not show this gap.
  EXPECT_GT(std::fabs(GaussMoment(20) - ExactMoment(20)), 1.0e-5 * ExactMoment(20));
}

std::vector<float> g_arguments;
std::vector<bool> g_user_switch;

float Recording(float x) {
  g_arguments.push_back(x);
  const errors::ServiceState& state = errors::State();
  g_user_switch.push_back(state.levusr[state.level]);
  return x * x;
}

TEST(IntegrationRuleTest, CallsTheIntegrandAtTheNodesInOrderAsUserCode) {
  errors::ResetService();
  errors::E1PSH("Q2AGS ");
  g_arguments.clear();
  g_user_switch.clear();
  float result = 0.0f, abserr = 0.0f, absint = 0.0f, devint = 0.0f;
  QRULE21(Recording, 1.0f, 3.0f, result, abserr, absint, devint);

  // Centre 2, half width 1: the centre, then the Gauss pairs from the
  // outermost inwards (left, right), then the Kronrod pairs.
  std::vector<float> expected = {2.0f};
  for (int k : {1, 3, 5, 7, 9, 0, 2, 4, 6, 8}) {
    expected.push_back(static_cast<float>(2.0 - kXgk[k]));
    expected.push_back(static_cast<float>(2.0 + kXgk[k]));
  }
  EXPECT_EQ(g_arguments, expected);
  EXPECT_EQ(g_user_switch, std::vector<bool>(21, true));
  EXPECT_FALSE(errors::State().levusr[errors::State().level]);  // switched off again
  EXPECT_NEAR(result, 26.0f / 3.0f, 2.0e-6f);
  errors::E1POP("Q2AGS ");
}

// The same integrand with its values asked for at once: the arguments and
// the user-code switch recorded per point, then each value from Recording.
std::vector<std::size_t> g_group_sizes;
void RecordingValues(std::span<const float> x, std::span<float> y) {
  g_group_sizes.push_back(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = Recording(x[i]);
}

TEST(IntegrationRuleTest, AsksForTheValuesAtOnceAtTheSameNodesInTheSameOrderAsUserCode) {
  errors::ResetService();
  errors::E1PSH("Q2AGS ");
  float one[4] = {}, group[4] = {};
  g_arguments.clear();
  g_user_switch.clear();
  QRULE21(Recording, -1.5f, 2.25f, one[0], one[1], one[2], one[3]);
  const std::vector<float> one_by_one = g_arguments;
  g_arguments.clear();
  g_user_switch.clear();
  g_group_sizes.clear();
  QRULE21(Integrand(Recording, RecordingValues), -1.5f, 2.25f, group[0], group[1], group[2], group[3]);
  EXPECT_EQ(g_group_sizes, std::vector<std::size_t>{21});
  EXPECT_EQ(g_arguments, one_by_one);
  EXPECT_EQ(g_user_switch, std::vector<bool>(21, true));
  EXPECT_FALSE(errors::State().levusr[errors::State().level]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(group[i]), Bits(one[i])) << i;
  errors::E1POP("Q2AGS ");
}

int g_calls = 0;
float Zero(float) {
  ++g_calls;
  return 0.0f;
}
float Three(float) {
  ++g_calls;
  return 3.0f;
}
float Cubic(float x) {
  ++g_calls;
  return x * x * x - x + 0.5f;
}
float Exp(float x) {
  ++g_calls;
  return std::exp(x);
}

struct RuleOutputs {
  float result = -1.0f, abserr = -1.0f, absint = -1.0f, devint = -1.0f;
};

RuleOutputs Apply(Integrand f, float a, float b) {
  RuleOutputs out;
  g_calls = 0;
  QRULE21(f, a, b, out.result, out.abserr, out.absint, out.devint);
  EXPECT_EQ(g_calls, 21);
  return out;
}

TEST(IntegrationRuleTest, EdgeCases) {
  errors::ResetService();
  errors::E1PSH("Q2AGS ");
  {
    SCOPED_TRACE("a = b: every node is the centre");
    const RuleOutputs out = Apply(Exp, 0.7f, 0.7f);
    EXPECT_EQ(out.result, 0.0f);
    EXPECT_EQ(out.abserr, 0.0f);
    EXPECT_EQ(out.absint, 0.0f);
    EXPECT_EQ(out.devint, 0.0f);
  }
  {
    SCOPED_TRACE("zero integrand");
    const RuleOutputs out = Apply(Zero, -2.0f, 5.0f);
    EXPECT_EQ(out.result, 0.0f);
    EXPECT_EQ(out.abserr, 0.0f);
    EXPECT_EQ(out.absint, 0.0f);
    EXPECT_EQ(out.devint, 0.0f);
  }
  {
    SCOPED_TRACE("constant: the estimate is the roundoff floor");
    const RuleOutputs out = Apply(Three, 1.0f, 5.0f);
    EXPECT_NEAR(out.result, 12.0f, 4.0f * 12.0f * kEpsm);
    EXPECT_NEAR(out.absint, 12.0f, 4.0f * 12.0f * kEpsm);
    EXPECT_LE(out.devint, 1.0e-5f);
    EXPECT_EQ(out.abserr, static_cast<float>(50.0 * kEpsm * out.absint));
  }
  for (Integrand f : {Cubic, Exp}) {
    SCOPED_TRACE("b < a: the signed integral, non-negative estimates");
    const RuleOutputs forward = Apply(f, -1.0f, 2.0f);
    const RuleOutputs backward = Apply(f, 2.0f, -1.0f);
    EXPECT_EQ(backward.result, -forward.result);
    EXPECT_EQ(backward.abserr, forward.abserr);
    EXPECT_EQ(backward.absint, forward.absint);
    EXPECT_EQ(backward.devint, forward.devint);
  }
  errors::E1POP("Q2AGS ");
}

int g_power = 0;
float Power(float x) { return std::pow(x, static_cast<float>(g_power)); }

TEST(IntegrationRuleTest, PolynomialsAreExactAndTheEstimateIsFlooredWhileGaussIsExact) {
  errors::ResetService();
  errors::E1PSH("Q2AGS ");
  for (g_power = 0; g_power <= 31; ++g_power) {
    SCOPED_TRACE(g_power);
    float result = 0.0f, abserr = 0.0f, absint = 0.0f, devint = 0.0f;
    QRULE21(Power, -1.0f, 1.0f, result, abserr, absint, devint);
    const float floor = static_cast<float>(50.0 * kEpsm * absint);
    const float exact = static_cast<float>(ExactMoment(g_power));
    if (g_power % 2 == 1) {
      EXPECT_EQ(result, 0.0f);  // the node pairs cancel exactly
      EXPECT_EQ(abserr, floor);
    } else {
      EXPECT_NEAR(result, exact, 8.0f * kEpsm * exact);
      EXPECT_EQ(absint, result);  // x^p >= 0
      // Below degree 20 both rules are exact and only the roundoff floor is
      // left; from there on the Gauss rule is off.
      if (g_power < 20) {
        EXPECT_EQ(abserr, floor);
      } else {
        EXPECT_GT(abserr, 10.0f * floor);
        EXPECT_LE(abserr, devint);
      }
    }
  }
  errors::E1POP("Q2AGS ");
}

TEST(IntegrationRuleTest, MachineConstants) {
  float epsm = 0.0f, undfl = 0.0f, ovrfl = 0.0f;
  QMCONS(epsm, undfl, ovrfl);
  EXPECT_EQ(Bits(epsm), 0x34000000u);
  EXPECT_EQ(Bits(undfl), 0x00800000u);
  EXPECT_EQ(Bits(ovrfl), 0x7F7FFFFFu);
}

// Exact powers, and arguments where a library pow misses the nearest double
// by one unit (the expected values come from quadruple precision).
TEST(IntegrationRuleTest, ThreeHalvesPowerIsTheNearestDouble) {
  const struct {
    double x, expected;
  } cases[] = {{0.25, 0.125},
               {4.0, 8.0},
               {2.25, 3.375},
               {0x1.84819d8fe3d18p-10, 0x1.de9ada344b83fp-15},
               {0x1.5786ap-9, 0x1.19631a0c601cp-13},
               {0x1.d63337p-10, 0x1.3e9ee8af4124dp-14}};
  for (const auto& c : cases) EXPECT_EQ(ThreeHalvesPower(c.x), c.expected) << c.x;
}

// The rule caps the power at 1 and skips it from a ratio of 1 on: there the
// nearest double to the power is never below 1.
TEST(IntegrationRuleTest, ThreeHalvesPowerIsNoLessThanOneFromOneOn) {
  for (const double x : {1.0, std::nextafter(1.0, 2.0), 1.0 + 0x1p-40, 1.5, 2.0, 0x1.fffffffffffffp+0, 1.0e10, 1.0e80}) {
    EXPECT_GE(ThreeHalvesPower(x), 1.0) << std::hexfloat << x;
  }
  EXPECT_LT(ThreeHalvesPower(std::nextafter(1.0, 0.0)), 1.0);
}

// An unsigned integer of 256 bits, little-endian 64-bit limbs: room for the
// cube of a 53-bit significand, shifted into line with a square of 110 bits.
using Big = std::array<std::uint64_t, 4>;

Big TimesSmall(const Big& a, std::uint64_t m) {
  Big out{};
  unsigned __int128 carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned __int128 t = static_cast<unsigned __int128>(a[i]) * m + carry;
    out[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  EXPECT_EQ(carry, 0u);
  return out;
}

Big ShiftedLeft(const Big& a, int s) {
  Big out{};
  for (int bit = 0; bit < 256; ++bit) {
    if ((a[bit / 64] >> (bit % 64)) & 1u) {
      EXPECT_LT(bit + s, 256);
      if (bit + s < 256) out[(bit + s) / 64] |= std::uint64_t{1} << ((bit + s) % 64);
    }
  }
  return out;
}

int BitLength(const Big& a) {
  for (int i = 3; i >= 0; --i) {
    if (a[i] != 0) return 64 * i + std::bit_width(a[i]);
  }
  return 0;
}

// Compares a * 2^ea with b * 2^eb (a, b nonzero) exactly: -1, 0 or 1.
int CompareScaled(const Big& a, int ea, const Big& b, int eb) {
  const int magnitude_a = BitLength(a) + ea, magnitude_b = BitLength(b) + eb;
  if (magnitude_a != magnitude_b) return magnitude_a < magnitude_b ? -1 : 1;
  const Big x = ea > eb ? ShiftedLeft(a, ea - eb) : a;
  const Big y = eb > ea ? ShiftedLeft(b, eb - ea) : b;
  for (int i = 3; i >= 0; --i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

// v = significand * 2^exponent with a 53-bit integer significand (v > 0, normal).
void Split(double v, std::uint64_t& significand, int& exponent) {
  int e = 0;
  significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(v, &e), 53));
  exponent = e - 53;
}

// True when r is x^1.5 rounded to nearest, ties to even, decided in integer
// arithmetic: r is right when x^3 lies strictly between the squares of the
// midpoints to r's neighbours (or on one of them, with r's significand even).
bool IsNearestThreeHalvesPower(double x, double r) {
  if (!(r > 0.0) || !std::isnormal(r)) return false;
  std::uint64_t xs = 0, rs = 0;
  int xe = 0, re = 0;
  Split(x, xs, xe);
  Split(r, rs, re);
  const Big cube = TimesSmall(TimesSmall(Big{xs}, xs), xs);
  // The midpoint above r is (2 rs + 1) 2^(re-1); the one below is
  // (2 rs - 1) 2^(re-1), or (4 rs - 1) 2^(re-2) when r is a power of two.
  const std::uint64_t up = 2 * rs + 1;
  const bool binade_start = rs == std::uint64_t{1} << 52;
  const std::uint64_t down = binade_start ? 4 * rs - 1 : 2 * rs - 1;
  const int down_exponent = binade_start ? re - 2 : re - 1;
  const int above = CompareScaled(cube, 3 * xe, TimesSmall(Big{up}, up), 2 * (re - 1));
  const int below = CompareScaled(cube, 3 * xe, TimesSmall(Big{down}, down), 2 * down_exponent);
  const bool even = rs % 2 == 0;
  return (above < 0 || (above == 0 && even)) && (below > 0 || (below == 0 && even));
}

// The 1.5 power against exact integer arithmetic, on seeded arguments over
// the range the error scaling meets, and on squares whose power is exact or
// falls exactly halfway between two doubles. A square root and a product,
// each rounded, miss the nearest double on a good share of them; the exact
// product and the square root's correction must not.
TEST(IntegrationRuleTest, ThreeHalvesPowerAgreesWithExactArithmetic) {
  std::vector<double> args;
  std::mt19937_64 random(23);
  std::uniform_int_distribution<std::uint64_t> significand(std::uint64_t{1} << 52, (std::uint64_t{1} << 53) - 1);
  std::uniform_int_distribution<int> exponent(-140, 10);
  for (int i = 0; i < 4000; ++i) args.push_back(std::ldexp(static_cast<double>(significand(random)), exponent(random)));
  // p^3 of an odd p of 18 bits has 54 significant bits: a tie.
  std::uniform_int_distribution<std::uint64_t> root(std::uint64_t{1} << 17, (std::uint64_t{1} << 18) - 1);
  std::uniform_int_distribution<int> even_exponent(-40, 4);
  for (int i = 0; i < 500; ++i) {
    const double p = static_cast<double>(root(random) | 1u);
    args.push_back(std::ldexp(p * p, 2 * even_exponent(random)));
  }
  int naive_misses = 0;
  for (const double x : args) {
    SCOPED_TRACE(x);
    const double r = ThreeHalvesPower(x);
    ASSERT_TRUE(IsNearestThreeHalvesPower(x, r)) << std::hexfloat << x << " -> " << r;
    if (!IsNearestThreeHalvesPower(x, x * std::sqrt(x))) ++naive_misses;
    // The check itself turns the neighbours down.
    EXPECT_FALSE(IsNearestThreeHalvesPower(x, std::nextafter(r, 0.0)));
    EXPECT_FALSE(IsNearestThreeHalvesPower(x, std::nextafter(r, 1.0e300)));
  }
  // The arguments must include many where the plain product rounds the other way.
  EXPECT_GT(naive_misses, 600);
}

}  // namespace
}  // namespace zel::integration
