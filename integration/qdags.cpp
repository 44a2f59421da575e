// The two entry routines: QDAGS with its own work arrays, and Q2AGS, which
// checks the arguments, runs the core and posts its outcome.
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "errors/errors.h"
#include "integration/integration.h"
#include "integration/internal.h"
#include "integration/test_seam.h"

namespace zel::integration {
namespace {

// Every work array QDAGS obtains holds this many elements, and QDAGS passes the same value to
// Q2AGS as maxsub, so the limit and the array lengths always agree.
constexpr std::int32_t kWorkLength = 500;

// 0: every request succeeds; k: requests k, k + 1, ... fail.
int g_fail_from = 0;

// Returns a zero-initialised array of kWorkLength elements, or null when the allocation fails or
// when the request number is g_fail_from or later. QDAGS numbers its five requests 1 to 5 in
// order, so g_fail_from = 3 makes subint, suberr and errord null while sublo and subhi are
// obtained.
template <typename T>
std::unique_ptr<T[]> RequestArray(int request) {
  if (g_fail_from != 0 && request >= g_fail_from) return nullptr;
  // The nothrow form gives null instead of throwing, and the caller's null test turns that into a
  // silent skip.
  return std::unique_ptr<T[]>(new (std::nothrow) T[kWorkLength]());
}

// Argument checks (terminal errors).
constexpr std::string_view kMaxsubTooSmall =
    "The maximum number of subintervals MAXSUB = %(I1).  It must be at least 1.";
// The %(I1), %(R1) and %(R2) markers name the integer and real parameters that the caller sets
// with E1PRMI or E1PRMR just before each E1MES call.
constexpr std::string_view kErrabsNegative = "The absolute error desired ERRABS = %(R1).  It must be at least zero.";
constexpr std::string_view kErrrelNegative = "The relative error desired ERRREL = %(R1).  It must be at least zero.";
constexpr std::string_view kBothZero =
    "The error tolerance arguments ERRABS and ERRREL are both equal to zero.  At least one of them must be "
    "greater than zero.";
constexpr std::string_view kErrrelTooLarge =
    "The relative error desired ERRREL = %(R1).  When ERRREL is greater than or equal to one, zero can always "
    "be returned as an answer.";
constexpr std::string_view kWorkTooShort =
    "The work arrays must hold MAXSUB = %(I1) elements each, but one of them holds only %(I2).";

// Outcomes of the core.
constexpr std::string_view kLimitReached =
    "The maximum number of subintervals allowed MAXSUB = %(I1) has been reached.  Use Q2AGS and increase "
    "MAXSUB.  Dimension adjustments may be necessary.";
constexpr std::string_view kRoundoff =
    "Roundoff error has been detected.  The requested tolerances, ERRABS = %(R1) and ERRREL = %(R2), cannot be "
    "reached.";
constexpr std::string_view kTooFine =
    "Precision is degraded due to too fine a subdivision relative to the requested tolerance.  This may be due "
    "to bad integrand behavior in the interval (%(R1),%(R2)).  Higher precision may alleviate this problem.";
constexpr std::string_view kExtrapolationRoundoff =
    "Roundoff error has been detected in the extrapolation table.  The requested tolerances, ERRABS = %(R1) "
    "and ERRREL = %(R2) cannot be reached.";
constexpr std::string_view kDivergent = "Integral is probably divergent or slowly convergent.";

// The lengths are fixed at compile time, so an edit to any message text breaks the build until its
// length here is changed to match.
static_assert(kMaxsubTooSmall.size() == 74 && kErrabsNegative.size() == 69 && kErrrelNegative.size() == 69 &&
              kBothZero.size() == 120 && kErrrelTooLarge.size() == 130);
static_assert(kLimitReached.size() == 148 && kRoundoff.size() == 114 && kTooFine.size() == 208 &&
              kExtrapolationRoundoff.size() == 140 && kDivergent.size() == 52);

using errors::ErrorType;

// Posts the message of an outcome; its error code is the outcome's number.
void PostOutcome(ErrorType type, Outcome outcome, std::string_view text) {
  // The posted code is the Outcome's underlying value, so kRoundoff goes out as error 2 and
  // kDivergent as error 5, the numbers the header lists.
  errors::E1MES(type, static_cast<std::int32_t>(outcome), text);
}

}  // namespace

// The setting stays in effect for every later QDAGS call until it is changed; 0 makes every
// request succeed again.
void FailAllocationsFrom(int request) { g_fail_from = request; }

void QDAGS(Integrand f, float a, float b, float errabs, float errrel, float& result, float& absest) {
  // The name pushed here is popped at the end. The arrays live in an inner block so that they are
  // released before that pop.
  errors::E1PSH("QDAGS ");
  {
    auto sublo = RequestArray<float>(1);
    auto subhi = RequestArray<float>(2);
    auto subint = RequestArray<float>(3);
    auto suberr = RequestArray<float>(4);
    auto errord = RequestArray<std::int32_t>(5);
    // Without the work arrays the integration is skipped silently.
    if (sublo && subhi && subint && suberr && errord) {
      std::int32_t ncalls = 0;
      std::int32_t nparts = 0;
      // The spans are exactly kWorkLength long, so check 6 of Q2AGS cannot fail from here; ncalls
      // and nparts are not passed back to the caller.
      Q2AGS(f, a, b, errabs, errrel, result, absest, kWorkLength, ncalls, nparts, {sublo.get(), kWorkLength},
            {subhi.get(), kWorkLength}, {subint.get(), kWorkLength}, {suberr.get(), kWorkLength},
            {errord.get(), kWorkLength});
    }
  }  // the arrays are released here, before the pop, which may stop the program
  errors::E1POP("QDAGS ");
}

void Q2AGS(Integrand f, float a, float b, float errabs, float errrel, float& result, float& absest,
           std::int32_t maxsub, std::int32_t& ncalls, std::int32_t& nparts, std::span<float> sublo,
           std::span<float> subhi, std::span<float> subint, std::span<float> suberr,
           std::span<std::int32_t> errord) {
  errors::E1PSH("Q2AGS ");

  // Every check is made; each failure is reported.
  if (maxsub < 1) {
    // Parameter 1 is set before the message that shows it in %(I1); the same order is kept before
    // every E1MES below.
    errors::E1PRMI(1, maxsub);
    errors::E1MES(ErrorType::kTerminal, 1, kMaxsubTooSmall);
  }
  if (errabs < 0.0f) {
    errors::E1PRMR(1, errabs);
    errors::E1MES(ErrorType::kTerminal, 2, kErrabsNegative);
  }
  if (errrel < 0.0f) {
    errors::E1PRMR(1, errrel);
    errors::E1MES(ErrorType::kTerminal, 3, kErrrelNegative);
  }
  // This message has no markers, so no parameter is set before it.
  if (errabs == 0.0f && errrel == 0.0f) errors::E1MES(ErrorType::kTerminal, 4, kBothZero);
  if (errrel >= 1.0f) {
    errors::E1PRMR(1, errrel);
    errors::E1MES(ErrorType::kTerminal, 5, kErrrelTooLarge);
  }
  // The core writes up to maxsub elements of every work array: shorter
  // arrays would be written past their end.
  const std::size_t shortest =
      std::min({sublo.size(), subhi.size(), subint.size(), suberr.size(), errord.size()});
  // The maxsub >= 1 guard stops a negative maxsub from being cast to a huge size, and such a
  // maxsub is already reported by check 1. For example, maxsub 10 with an 8-element errord reports
  // I1 = 10 and I2 = 8.
  if (maxsub >= 1 && shortest < static_cast<std::size_t>(maxsub)) {
    errors::E1PRMI(1, maxsub);
    errors::E1PRMI(2, static_cast<std::int32_t>(shortest));
    errors::E1MES(ErrorType::kTerminal, 6, kWorkTooShort);
  }

  // The core runs only when the error service reports type kNone here, which means none of the six
  // checks above posted a terminal error.
  if (errors::N1RTY(0) == errors::TypeNumber(ErrorType::kNone)) {
    Outcome outcome = Outcome::kConverged;
    // outcome starts as kConverged, and QCORE overwrites it with the code that ended the
    // integration.
    QCORE(f, a, b, errabs, errrel, maxsub, result, absest, ncalls, outcome, sublo, subhi, subint, suberr, errord,
          nparts);
    switch (outcome) {
      case Outcome::kConverged:
      case Outcome::kNegativeTolerances:  // cannot pass the checks above
        break;
      case Outcome::kLimitReached:
        errors::E1PRMI(1, maxsub);
        PostOutcome(ErrorType::kFatal, outcome, kLimitReached);
        break;
      case Outcome::kRoundoff:
        errors::E1PRMR(1, errabs);
        errors::E1PRMR(2, errrel);
        PostOutcome(ErrorType::kWarning, outcome, kRoundoff);
        break;
      case Outcome::kTooFine: {
        // The subinterval with the largest error estimate.
        const std::int32_t worst = OneBased<std::int32_t>(errord)(1);
        errors::E1PRMR(1, OneBased<float>(sublo)(worst));
        errors::E1PRMR(2, OneBased<float>(subhi)(worst));
        PostOutcome(ErrorType::kWarning, outcome, kTooFine);
        break;
      }
      case Outcome::kExtrapolationRoundoff:
        errors::E1PRMR(1, errabs);
        errors::E1PRMR(2, errrel);
        PostOutcome(ErrorType::kWarning, outcome, kExtrapolationRoundoff);
        break;
      case Outcome::kDivergent:
        // This outcome is posted without parameters because its message has no markers.
        PostOutcome(ErrorType::kFatal, outcome, kDivergent);
        break;
    }
  }

  // Every path reaches this pop, including a failed check and each outcome, so the push made at
  // entry is always undone.
  errors::E1POP("Q2AGS ");
}

}  // namespace zel::integration
