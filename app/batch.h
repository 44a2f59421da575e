// Batch mode: many data files in one call, without dialogue or pause.
//
//   zelvantor --batch [--report FILE.html] [--time-unit TEXT] [--conc-unit TEXT] DATAFILE...
//
// Standard output is a CSV table (a header row, RFC 4180 quoting, CR LF),
// one row per data file in argument order:
//   file,pairs,area_under,last_time,t0_point_added,area_above,status,message,
//   points,auc_trapezoid,cmax,tmax,clast,tlast,flags
// Each file is processed by the very steps of the interactive run, in a
// process of its own, so its numbers are the interactive run's and nothing
// of one file (nor the way its run ends) reaches another. Exit status 0
// when every row is ok or warning, 1 otherwise, 2 for a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exact.h"

namespace zel::app {

// The command line recorded by the process entry asks for batch mode (its
// first argument is --batch) or for one of the batch's isolated runs.
bool IsBatchRequest();

// The whole batch, from the command line recorded by the process entry.
[[noreturn]] void Batch();

// The status of a row, and its word in the CSV table and the report page
// (where it is also the class of the status badge).
enum class RowStatus {
  kOk,             // areas, nothing printed besides them
  kWarning,        // areas, and a message (an integration warning)
  kFailed,         // the table was read, then the run stopped after an error
  kError,          // a run-time error, a timeout, a run that could not start or crashed
  kTooManyPoints,  // more pairs than the table holds
};

struct RowStatusEntry {
  RowStatus status;
  std::string_view word;
  bool good;               // the row has areas: the batch can end with status 0
  std::string_view style;  // the badge's colours on the report page
};

inline constexpr RowStatusEntry kRowStatuses[] = {
    {RowStatus::kOk, "ok", true, "background:#dcf3e3;color:#17643a"},
    {RowStatus::kWarning, "warning", true, "background:#fff1cc;color:#7a5300"},
    {RowStatus::kFailed, "failed", false, "background:#fde0e0;color:#9b1c1c"},
    {RowStatus::kError, "error", false, "background:#fde0e0;color:#9b1c1c"},
    {RowStatus::kTooManyPoints, "too-many-points", false, "background:#fde0e0;color:#9b1c1c"},
};

static_assert([] {
  for (std::size_t i = 0; i < std::size(kRowStatuses); ++i) {
    if (static_cast<std::size_t>(kRowStatuses[i].status) != i) return false;
  }
  return true;
}(), "kRowStatuses is in the order of RowStatus");

constexpr const RowStatusEntry& StatusEntry(RowStatus status) { return kRowStatuses[static_cast<int>(status)]; }
constexpr std::string_view StatusWord(RowStatus status) { return StatusEntry(status).word; }
constexpr bool IsGood(RowStatus status) { return StatusEntry(status).good; }

// The outcome of one data file.
struct BatchRow {
  std::string file;              // the argument as given
  std::optional<int> pairs;      // N, once the file has been read
  std::optional<float> area_under, last_time, area_above;  // as the interactive run prints them
  bool t0_point_added = false;
  RowStatus status = RowStatus::kError;
  std::string message;           // the program's own text on one line
  std::vector<float> t, c;       // the legacy table as read (single precision, file order)
  std::optional<std::uint64_t> bytes;  // the size of the bytes the run read (any file, standard input too)
  std::string sha256;            // ... and its SHA-256, 64 hexadecimal digits
  // The exact answer beside the legacy numbers (app/exact.h), when the pairs
  // could be read, and the checks that fired.
  std::optional<ExactResult> exact;
  std::vector<std::string> flags;
  // For a report only, until the row's plot is drawn: the pairs the exact
  // area integrates, in file order; then the row's section of the page.
  std::vector<recio::DoublePair> exact_pairs;
  std::string section;
};

// Frees the row's pairs, their memory too (clearing a vector keeps it):
// once a row's drawing is made, or when there is none to make, the batch
// needs its figures only.
inline void DropPairs(BatchRow& row) {
  std::vector<float>().swap(row.t);
  std::vector<float>().swap(row.c);
  std::vector<recio::DoublePair>().swap(row.exact_pairs);
}

// The shortest decimal text that reads back to the same single.
std::string NumberText(float value);

}  // namespace zel::app
