// The data table and the profile interpolant FPROF.
#include <bit>
#include <cmath>
#include <cstdint>

#include "app/peak_area.h"

namespace zel::app {
namespace {

// The single nearest to 1.0e-8: a time this close to a measured time takes
// the measured concentration.
constexpr float kMatchTolerance = std::bit_cast<float>(std::uint32_t{0x322BCC77});

Table g_table;

// Entry j (0-based) lies within the tolerance of x.
bool Matches(const Table& table, int j, float x) {
  return std::fabs(static_cast<double>(x) - static_cast<double>(table.t[j])) < kMatchTolerance;
}

// Entry j decides the value at x (given as a double): it matches x, or lies
// beyond it. The scan stops at the first such entry. With d = x - T(j)
// rounded to a double, "|d| < tolerance or T(j) > x" is "d < tolerance":
// the rounding never takes a difference across zero, and a NaN fails both.
bool Decides(const Table& table, int j, double x) { return x - static_cast<double>(table.t[j]) < kMatchTolerance; }

// The profile between T(j-1) and T(j) (j >= 1, T(j-1) < T(j)), at the
// distance from_before = x - T(j-1) past the entry before: the slope and the
// value in double, rounded once.
float Interpolate(const Table& table, int j, double from_before) {
  const double slope = (static_cast<double>(table.c[j]) - static_cast<double>(table.c[j - 1])) /
                       (static_cast<double>(table.t[j]) - static_cast<double>(table.t[j - 1]));
  return static_cast<float>(slope * from_before + static_cast<double>(table.c[j - 1]));
}

// The value once entry j has decided it.
float ValueAt(const Table& table, int j, float x) {
  if (Matches(table, j, x)) return table.c[j];
  // Below the first entry there is nothing to interpolate from.
  if (j == 0) return table.c[0];
  // T(j-1) < x < T(j) here, so the divisor is positive.
  return Interpolate(table, j, static_cast<double>(x) - static_cast<double>(table.t[j - 1]));
}

// The entry the last search outside the guess's range found. The integrand
// is evaluated 21 times inside one subinterval at a time, so the next answer
// is usually close.
int g_last_entry = 0;

// A first guess for ascending tables whose last time lies beyond the first:
// the entry just beyond x if the times were evenly spaced, which for most
// measured profiles is the answer (a 2000-pair trace: 99 evaluations in
// 100; the entry the last evaluation found: 2 in 100, since the rule's nodes
// alternate between the two halves of its subinterval). Times strictly
// between the first and the last take the guess; the bounds are 0 otherwise,
// so that no time lies between them.
double g_guess_first = 0.0;
double g_guess_last = 0.0;
double g_guess_entries_per_time = 0.0;

// The first deciding entry, or n when none decides, searched from entry
// start (0 <= start < n). With times that never decrease, "decides" is false
// up to some entry and true from there on (an entry beyond x is followed
// only by entries beyond x, and an entry within the tolerance below x only
// by entries within it or beyond x), so a search that brackets the change
// finds the same entry as the scan from the start. The bracket grows in
// doubling steps from start, and is then bisected.
int FirstDecidingEntry(const Table& table, double x, int start) {
  const int n = table.n;
  // The answer lies in [low, high]: no entry below low decides, and high is
  // n or an entry that decides.
  int low = 0, high = n;
  if (Decides(table, start, x)) {
    // Most often the entry before it does not decide: then start is the answer.
    if (start == 0 || !Decides(table, start - 1, x)) return start;
    high = start - 1;
    for (int step = 1; high > 0; step *= 2) {
      const int probe = high > step ? high - step : 0;
      if (!Decides(table, probe, x)) {
        low = probe + 1;
        break;
      }
      high = probe;
    }
  } else {
    low = start + 1;
    for (int step = 1; low < n; step *= 2) {
      const int probe = n - low > step ? low + step - 1 : n - 1;
      if (Decides(table, probe, x)) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  }
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (Decides(table, mid, x)) high = mid;
    else low = mid + 1;
  }
  return low;
}

// The value at x from the first deciding entry j (n when none decides).
float ValueFrom(const Table& table, int j, float x) {
  if (j == table.n) return table.c[table.n - 1];
  return ValueAt(table, j, x);
}

// FPROF where the guess does not apply: an empty, unsorted or one-time
// table, or x at or beyond the ends of the time range. Kept out of line, so
// that the common case saves no registers.
[[gnu::noinline]] float ValueOutsideTheGuess(float single_x) {
  const Table& table = g_table;
  const double x = single_x;
  const int n = table.n;
  if (n == 0) return 0.0f;
  if (!table.ascending) {
    int j = 0;
    while (j < n && !Decides(table, j, x)) ++j;
    return ValueFrom(table, j, single_x);
  }
  // From the entry found here last.
  g_last_entry = FirstDecidingEntry(table, x, g_last_entry < n ? g_last_entry : n - 1);
  return ValueFrom(table, g_last_entry, single_x);
}

}  // namespace

Table& ProfileTable() { return g_table; }

void NoteTableChanged() {
  bool ascending = true;
  for (int j = 1; j < g_table.n && ascending; ++j) ascending = !(g_table.t[j] < g_table.t[j - 1]);
  g_table.ascending = ascending;
  g_guess_first = g_guess_last = g_guess_entries_per_time = 0.0;
  if (ascending && g_table.n >= 2 && g_table.t[g_table.n - 1] > g_table.t[0]) {
    const double first = g_table.t[0];
    const double last = g_table.t[g_table.n - 1];
    if (std::isfinite(last - first)) {  // an infinite time would make the guess NaN
      g_guess_first = first;
      g_guess_last = last;
      g_guess_entries_per_time = (g_table.n - 1) / (last - first);
    }
  }
}

void ResetTable() {
  g_table = Table{};
  g_last_entry = 0;
  NoteTableChanged();
}

namespace {

// The guess's bounds and scale, and the last entry, read once for a group
// of values.
struct Guess {
  double first = g_guess_first;
  double last = g_guess_last;
  double entries_per_time = g_guess_entries_per_time;
  int last_entry = g_table.n - 1;
};

// FPROF itself, inlined where the values are asked for in groups.
[[gnu::always_inline]] inline float ProfileAt(const Guess& guess, float single_x) {
  const Table& table = g_table;
  const double x = single_x;
  if (x > guess.first && x < guess.last) {
    // An ascending table of at least two entries, all of them finite, and
    // T(1) < x < T(N): the guess lies in [1, N-1].
    int j = static_cast<int>((x - guess.first) * guess.entries_per_time) + 1;
    if (j > guess.last_entry) j = guess.last_entry;
    // Entry j decides and entry j - 1 does not: the guess is the answer.
    // The differences are the ones Decides, Matches and ValueAt form.
    const double from_j = x - static_cast<double>(table.t[j]);
    const double from_before = x - static_cast<double>(table.t[j - 1]);
    if (from_j < kMatchTolerance && !(from_before < kMatchTolerance)) {
      if (from_j > -static_cast<double>(kMatchTolerance)) return table.c[j];  // |from_j| below the tolerance
      return Interpolate(table, j, from_before);
    }
    return ValueFrom(table, FirstDecidingEntry(table, x, j), single_x);
  }
  return ValueOutsideTheGuess(single_x);
}

}  // namespace

float FPROF(float x) { return ProfileAt(Guess{}, x); }

void FPROFValues(std::span<const float> x, std::span<float> y) {
  const Guess guess;
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = ProfileAt(guess, x[i]);
}

}  // namespace zel::app
