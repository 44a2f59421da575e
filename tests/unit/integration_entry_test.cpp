// QDAGS and Q2AGS as a program sees them: the argument checks, the message
// of each outcome on the console, the stops, the silent skip without work
// arrays, and a run with floating-point traps enabled.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/peak_area.h"
#include "errors/errors.h"
#include "integration/integration.h"
#include "runtime/fpenv.h"
#include "runtime/platform.h"
#include "tests/support/child_run.h"
#include "tests/support/seams.h"

namespace zel::integration {
namespace {

using test::ChildRun;
using test::RunInChild;

// The stop, and the line end that the process end owes the open line.
const std::string kStop = "Stop - Program terminated.\r\n\r\n";
// The three header lines that begin every expected traceback; Traceback appends one row per level
// after them.
const std::string kTraceHeader =
    "    Here is a traceback of subprogram calls in reverse order:\r\n"
    "    Routine name                    Error type  Error code\r\n"
    "    ------------                    ----------  ----------\r\n";

// Builds the traceback expected when QDAGS has entered Q2AGS: a Q2AGS row with error type 5 and
// the given code, marked as called internally, then QDAGS and USER rows with zeros. For example,
// Traceback(4) puts "5" and then "4" in the Q2AGS row, matching TERMINAL ERROR 4.
std::string Traceback(int code) {
  return kTraceHeader + "    Q2AGS                                5           " + std::to_string(code) +
         "    (Called internally)\r\n"
         "    QDAGS                                0           0\r\n"
         "    USER                                 0           0\r\n";
}

// Leaves a mark on standard error: the core ran.
float Marking(float) {
  // One "f" is written per integrand call, so a test can count calls from stderr. For example, the
  // row with every work array exactly maxsub long expects 21 marks before "returned".
  platform::WriteAll(platform::kStderr, "f");
  return 1.0f;
}
float One(float) { return 1.0f; }
// The x > 0 guard returns 0 at the endpoint, so the integrand never divides by zero. The
// singularity near 0 is what leads to warning 4 in the outcome table.
float InverseSqrt(float x) { return x > 0.0f ? 1.0f / std::sqrt(x) : 0.0f; }
// The x > 0 guard keeps x = 0 from dividing by zero. The 1/x² growth near 0 is what leads to the
// divergence outcome, fatal error 5.
float InverseSquare(float x) { return x > 0.0f ? 1.0f / (x * x) : 0.0f; }
// The jump at 0.3 makes bisection pile up around it, so warning 3 reports an interval that
// brackets 0.3.
float StepAt03(float x) { return x < 0.3f ? 1.0f : 2.0f; }
// sin(200x) runs through about 32 periods on [0, 1], too many for 10 subintervals at a relative
// tolerance of 1e-6.
float Oscillating(float x) { return std::sin(200.0f * x); }
// Deterministic noise of relative size 1e-3: no tolerance of 1e-7 is met.
float Noise(float x) {
  // The bits of x, times the constant, wrap modulo 2^32. hash % 1000 lies in 0..999, so the value
  // stays within [1, 1.000999] but varies from point to point.
  const std::uint32_t hash = std::bit_cast<std::uint32_t>(x) * 2654435761u;
  return 1.0f + static_cast<float>(hash % 1000u) * 1.0e-6f;
}

// Runs QDAGS in a child as user code; anything after a stop is not reached.
ChildRun RunQdags(Integrand f, float a, float b, float errabs, float errrel) {
  // Arguments are captured by value, so the child owns them. "returned" is written only if QDAGS
  // comes back, so an empty stderr means the process stopped inside it.
  return RunInChild([=] {
    errors::ResetService();
    float result = 0.0f, absest = 0.0f;
    QDAGS(f, a, b, errabs, errrel, result, absest);
    platform::WriteAll(platform::kStderr, "returned");
  });
}

// This runs in the test process, since success never stops. A constant 1 over [0, 3] gives exactly
// 3. A level of 1 with levtyp[1] == 0 shows that QDAGS popped its level and recorded no error.
TEST(IntegrationEntryTest, TheProgramsTolerancesPassTheChecks) {
  float result = 0.0f, absest = 0.0f;
  errors::ResetService();
  QDAGS(One, 0.0f, 3.0f, 0.0f, 1.0e-4f, result, absest);
  EXPECT_EQ(result, 3.0f);
  EXPECT_EQ(errors::State().level, 1);
  EXPECT_EQ(errors::State().levtyp[1], 0);
}

// E1PSH pushes a QDAGS level by hand before calling Q2AGS directly, so the traceback has the same
// three rows as a call through QDAGS. maxsub 0 fails the first check.
TEST(IntegrationEntryTest, MaxsubBelowOneIsTerminalWithThreeLevelTraceback) {
  ChildRun run = RunInChild([] {
    errors::ResetService();
    float result = 0.0f, absest = 0.0f, work[1] = {};
    std::int32_t order[1] = {}, ncalls = -7, nparts = -7;
    errors::E1PSH("QDAGS ");
    Q2AGS(Marking, 0.0f, 1.0f, 0.0f, 1.0e-4f, result, absest, 0, ncalls, nparts, work, work, work, work, order);
    platform::WriteAll(platform::kStderr, "returned");
  });
  EXPECT_EQ(run.out,
            "\r\n"
            "*** TERMINAL ERROR 1 from Q2AGS.  The maximum number of subintervals MAXSUB\r\n"
            "***          = 0.  It must be at least 1.\r\n" +
                Traceback(1) + kStop);
  // An empty stderr shows two things: Marking never ran, and control never came back to write
  // "returned".
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 2);
}

// The last row shows that failing checks do not stop at once. Both messages print, errabs before
// errrel, and the stop comes only when Q2AGS pops its level.
TEST(IntegrationEntryTest, ToleranceChecksPrintEachFailureAndStopAtThePop) {
  struct Row {
    const char* name;
    float errabs, errrel;
    std::string out;
  };
  // ERRREL exactly 1 already triggers error 5, and a negative ERRREL triggers error 3.
  const Row rows[] = {
      {"both zero", 0.0f, 0.0f,
       "\r\n"
       "*** TERMINAL ERROR 4 from Q2AGS.  The error tolerance arguments ERRABS and\r\n"
       "***          ERRREL are both equal to zero.  At least one of them must be \r\n"
       "***          greater than zero.\r\n" +
           Traceback(4)},
      {"errrel one", 0.0f, 1.0f,
       "\r\n"
       "*** TERMINAL ERROR 5 from Q2AGS.  The relative error desired ERRREL =\r\n"
       "***          1.000000E+00.  When ERRREL is greater than or equal to one, \r\n"
       "***          zero can always be returned as an answer.\r\n" +
           Traceback(5)},
      {"errrel negative", 1.0f, -0.5f,
       "\r\n"
       "*** TERMINAL ERROR 3 from Q2AGS.  The relative error desired ERRREL =\r\n"
       "***          -5.000000E-01.  It must be at least zero.\r\n" +
           Traceback(3)},
      {"two failures, in order", -1.0f, 2.0f,
       "\r\n"
       "*** TERMINAL ERROR 2 from Q2AGS.  The absolute error desired ERRABS =\r\n"
       "***          -1.000000E+00.  It must be at least zero.\r\n" +
           Traceback(2) +
           "\r\n"
           "*** TERMINAL ERROR 5 from Q2AGS.  The relative error desired ERRREL =\r\n"
           "***          2.000000E+00.  When ERRREL is greater than or equal to one, \r\n"
           "***          zero can always be returned as an answer.\r\n" +
           Traceback(5)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildRun run = RunQdags(Marking, 0.0f, 1.0f, row.errabs, row.errrel);
    EXPECT_EQ(run.out, row.out + kStop);
    EXPECT_EQ(run.err, "");  // the core did not run; stopped at the pop of Q2AGS
    EXPECT_EQ(run.status, 2);
  }
}

// Each integrand on [0, 1] with ERRABS 0 is chosen to produce one QDAGS outcome code. Fatal rows
// end in the stop with status 2 and no "returned". Warning rows print the message, return, and
// exit with 0. None of these messages carries a traceback.
TEST(IntegrationEntryTest, OutcomeMessagesFromQdags) {
  struct Row {
    const char* name;
    Integrand f;
    float errrel;
    std::string out;
    int status;
    bool returns;
  };
  // MAXSUB = 500 in the first message is the limit QDAGS itself passes on.
  const Row rows[] = {
      {"1: subinterval limit (fatal)", Noise, 1.0e-7f,
       "\r\n"
       "*** FATAL    ERROR 1 from QDAGS.  The maximum number of subintervals allowed\r\n"
       "***          MAXSUB = 500 has been reached.  Use Q2AGS and increase MAXSUB.  \r\n"
       "***          Dimension adjustments may be necessary.\r\n" +
           kStop,
       2, false},
      {"2: roundoff at once", One, 1.0e-7f,
       "\r\n"
       "*** WARNING  ERROR 2 from QDAGS.  Roundoff error has been detected.  The\r\n"
       "***          requested tolerances, ERRABS = .000000E+00 and ERRREL = \r\n"
       "***          1.000000E-07, cannot be reached.\r\n",
       0, true},
      {"3: too fine a subdivision at a jump", StepAt03, 1.0e-7f,
       "\r\n"
       "*** WARNING  ERROR 3 from QDAGS.  Precision is degraded due to too fine a\r\n"
       "***          subdivision relative to the requested tolerance.  This may be \r\n"
       "***          due to bad integrand behavior in the interval \r\n"
       "***          (2.999878E-01,3.000183E-01).  Higher precision may alleviate \r\n"
       "***          this problem.\r\n",
       0, true},
      {"4: extrapolation roundoff", InverseSqrt, 1.0e-7f,
       "\r\n"
       "*** WARNING  ERROR 4 from QDAGS.  Roundoff error has been detected in the\r\n"
       "***          extrapolation table.  The requested tolerances, ERRABS = \r\n"
       "***          .000000E+00 and ERRREL = 1.000000E-07 cannot be reached.\r\n",
       0, true},
      {"5: divergent (fatal)", InverseSquare, 1.0e-4f,
       "\r\n"
       "*** FATAL    ERROR 5 from QDAGS.  Integral is probably divergent or slowly\r\n"
       "***          convergent.\r\n" +
           kStop,
       2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildRun run = RunQdags(row.f, 0.0f, 1.0f, 0.0f, row.errrel);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.returns ? "returned" : "");
    EXPECT_EQ(run.status, row.status);
  }
}

// With no QDAGS level pushed, the fatal limit message names Q2AGS and reports the MAXSUB = 10
// given here.
TEST(IntegrationEntryTest, FatalOutcomeOfQ2agsCalledByUserCodeNamesQ2ags) {
  ChildRun run = RunInChild([] {
    errors::ResetService();
    float result = 0.0f, absest = 0.0f, lo[10], hi[10], in[10], er[10];
    std::int32_t order[10], ncalls = 0, nparts = 0;
    Q2AGS(Oscillating, 0.0f, 1.0f, 0.0f, 1.0e-6f, result, absest, 10, ncalls, nparts, lo, hi, in, er, order);
    platform::WriteAll(platform::kStderr, "returned");
  });
  EXPECT_EQ(run.out,
            "\r\n"
            "*** FATAL    ERROR 1 from Q2AGS.  The maximum number of subintervals allowed\r\n"
            "***          MAXSUB = 10 has been reached.  Use Q2AGS and increase MAXSUB.  \r\n"
            "***          Dimension adjustments may be necessary.\r\n" +
                kStop);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 2);
}

// Work arrays shorter than maxsub: a terminal error names both lengths
// before the core runs (no integrand call leaves its mark), whichever array
// is short; at exactly maxsub elements the integration runs.
TEST(IntegrationEntryTest, WorkArraysShorterThanMaxsubStopBeforeTheCore) {
  // Only one message text is needed: maxsub is 10 in every failing row, and the short array always
  // holds 9.
  const std::string kShort =
      "\r\n"
      "*** TERMINAL ERROR 6 from Q2AGS.  The work arrays must hold MAXSUB = 10\r\n"
      "***          elements each, but one of them holds only 9.\r\n";
  struct Row {
    const char* name;
    int short_array;  // 0..4: sublo, subhi, subint, suberr, errord; -1: none
    std::int32_t maxsub;
    std::string out, err;
    int status;
  };
  const Row rows[] = {
      {"sublo", 0, 10, kShort + kStop, "", 2},
      {"subhi", 1, 10, kShort + kStop, "", 2},
      {"subint", 2, 10, kShort + kStop, "", 2},
      {"suberr", 3, 10, kShort + kStop, "", 2},
      {"errord", 4, 10, kShort + kStop, "", 2},
      {"all exactly maxsub", -1, 10, "", "fffffffffffffffffffff" "returned", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row is captured by reference; the child reads it before it ever returns.
    ChildRun run = RunInChild([&] {
      errors::ResetService();
      float result = 0.0f, absest = 0.0f, work[4][10] = {};
      std::int32_t order[10] = {}, ncalls = 0, nparts = 0;
      // Only the array named by row.short_array gets 9 elements. The value -1 matches no array, so
      // every length is 10.
      auto length = [&](int array) -> std::size_t { return array == row.short_array ? 9 : 10; };
      // Each array is passed together with an explicit length, so Q2AGS can compare each one
      // against maxsub before integrating.
      Q2AGS(Marking, 0.0f, 1.0f, 0.0f, 1.0e-4f, result, absest, row.maxsub, ncalls, nparts,
            {work[0], length(0)}, {work[1], length(1)}, {work[2], length(2)}, {work[3], length(3)},
            {order, length(4)});
      platform::WriteAll(platform::kStderr, "returned");
    });
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, row.status);
  }
}

// A global counter lets a plain function-pointer integrand count its calls. It is reset inside the
// child just before QDAGS.
int g_calls = 0;
float CountedOne(float) {
  ++g_calls;
  return 1.0f;
}

TEST(IntegrationEntryTest, WithoutWorkArraysTheIntegrationIsSkippedSilently) {
  // For each request value from 1 to 5, FailAllocationsFrom is set before QDAGS. Each child must
  // leave no trace: no output, status 0, and outputs unchanged.
  for (int request = 1; request <= 5; ++request) {
    SCOPED_TRACE(request);
    ChildRun run = RunInChild([request] {
      errors::ResetService();
      FailAllocationsFrom(request);
      float result = 7.0f, absest = 8.0f;
      g_calls = 0;
      QDAGS(CountedOne, 0.0f, 1.0f, 0.0f, 1.0e-4f, result, absest);
      // The sentinels 7 and 8 must survive, the integrand must never be called, and the error
      // level must be back at 1. Together these show the skip happened before any work and left
      // the error state balanced.
      const bool untouched = result == 7.0f && absest == 8.0f && g_calls == 0 && errors::State().level == 1;
      platform::WriteAll(platform::kStderr, untouched ? "untouched" : "changed");
    });
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "untouched");
    EXPECT_EQ(run.status, 0);
  }
  // FailAllocationsFrom(0) is set in the parent. The in-process call then must integrate 1 over
  // [0, 1] to exactly 1.
  FailAllocationsFrom(0);
  float result = 0.0f, absest = 0.0f;
  errors::ResetService();
  QDAGS(CountedOne, 0.0f, 1.0f, 0.0f, 1.0e-4f, result, absest);
  EXPECT_EQ(result, 1.0f);
}

// Piecewise-linear profiles as the program integrates them, with every
// floating-point trap armed: nothing in the integrator may trap.
TEST(IntegrationEntryTest, PiecewiseLinearProfilesDoNotTrap) {
  struct Row {
    const char* name;
    std::vector<std::pair<float, float>> points;
    bool reaches_limit = false;  // ends with the fatal limit message and the stop
  };
  // Both profiles use kMaxPairs points spaced 0.01 apart. peak is a smooth bump centred at t = 7.
  // jagged scales |sin(0.37 i)| to 0..1000 and jumps between neighbours, enough to exhaust QDAGS's
  // 500 subintervals.
  std::vector<std::pair<float, float>> peak, jagged;
  for (int i = 0; i < app::kMaxPairs; ++i) {
    const float t = static_cast<float>(i) * 0.01f;
    peak.emplace_back(t, std::exp(-(t - 7.0f) * (t - 7.0f)));
    jagged.emplace_back(t, std::fabs(std::sin(static_cast<float>(i) * 0.37f)) * 1.0e3f);
  }
  const Row rows[] = {
      {"triangle", {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}}},
      {"late start", {{5.0f, 0.2f}, {6.0f, 0.9f}, {9.0f, 0.1f}}},
      {"vertical step", {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 5.0f}, {2.0f, 5.0f}}},
      {"negative and zero", {{0.0f, -3.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 4.0f}}},
      {"all zero", {{0.0f, 0.0f}, {10.0f, 0.0f}}},
      {"single point", {{2.0f, 1.0f}}},
      {"huge values", {{0.0f, 1.0e30f}, {1.0f, -1.0e30f}, {2.0f, 1.0e30f}}},
      {"tiny values", {{0.0f, 1.0e-30f}, {1.0f, 0.0f}, {2.0f, 1.0e-38f}}},
      {"2000-point peak", peak},
      {"2000 jagged points: 500 subintervals", jagged, true},
  };
  // Each row runs in a child, so a trap would end that child with a signal rather than the test.
  // run.signal must be 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildRun run = RunInChild([&row] {
      errors::ResetService();
      app::ResetTable();
      app::Table& table = app::ProfileTable();
      // The table is filled by hand, incrementing n. NoteTableChanged is called once after the
      // last point and before any FPROF call.
      for (const auto& [t, c] : row.points) {
        table.t[table.n] = t;
        table.c[table.n] = c;
        ++table.n;
      }
      app::NoteTableChanged();
      // Traps are armed only around the three QDAGS calls, so the exp and sin calls that build
      // rows cannot trip them.
      fpenv::EnableTraps();
      float result = 0.0f, absest = 0.0f;
      // The three calls cover the table's own span, a start at 0 that can lie before the first
      // point (as in "late start"), and reversed bounds. With "single point" the first call has a
      // equal to b, at 2.
      QDAGS(app::FPROF, table.t[0], table.t[table.n - 1], 0.0f, 1.0e-4f, result, absest);
      QDAGS(app::FPROF, 0.0f, table.t[table.n - 1], 0.0f, 1.0e-4f, result, absest);
      QDAGS(app::FPROF, table.t[table.n - 1], 0.0f, 0.0f, 1.0e-4f, result, absest);
      fpenv::DisableTraps();
      platform::WriteAll(platform::kStderr, "done");
    });
    // run.out is printed on failure to show any unexpected message. The limit row stops in its
    // first call, so "done" is never written.
    EXPECT_EQ(run.err, row.reaches_limit ? "" : "done") << run.out;
    EXPECT_EQ(run.status, row.reaches_limit ? 2 : 0);
    EXPECT_EQ(run.signal, 0);
    if (row.reaches_limit) {
      EXPECT_NE(run.out.find("FATAL    ERROR 1 from QDAGS"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zel::integration
