// The exit statuses of the program, the one list of them. Every place that
// ends the process names one of these, and every place that reads the exit
// status of a run compares against them.
//
// A run: 0 after its normal end, 1 after a run-time error report, 2 after a
// stop that follows an error (too many points, a fatal error of the
// integration). The batch gives the same numbers their batch meanings: 0
// when every row is ok or warning, 1 when some row is not, 2 when the batch
// itself cannot go on (a usage error, a report or table it cannot write,
// memory exhausted, a signal that ended it).
#pragma once

namespace zel {

enum class ExitStatus : int {
  kNormal = 0,
  kRuntimeError = 1,
  kStopAfterError = 2,
};

constexpr int StatusNumber(ExitStatus status) { return static_cast<int>(status); }

}  // namespace zel
