// The exact answer beside the legacy numbers, and the checks that say when
// to doubt them, for one data file read in batch mode.
//
// The pairs are read by the data file's own free-form rules, each value as
// the nearest double and with no limit on their number, then taken in time
// order (a stable sort: pairs with equal times keep their file order):
//   points         the number of pairs read
//   auc_trapezoid  the integral of the piecewise-linear profile through them,
//                  from the first to the last time: the trapezoids summed with
//                  compensated (Neumaier) summation, within 1e-12 of the exact
//                  value relative to the sum of the absolute trapezoids
//   cmax, tmax     the largest concentration and the first time it occurs
//   clast, tlast   the last pair whose concentration is above zero (none when
//                  no concentration is)
//
// Flags, in this order, each present when its check fired:
//   bom, skipped-lines:N, missing-dropped:N   what --lenient took out
//   times-not-ascending   a time below the one before it in the file
//   repeated-time         two pairs with the same time
//   decimal-comma         a line of two or more fields separated by blanks,
//                         tabs or semicolons has a field with a comma between
//                         two digits (not checked with --decimal-comma)
//   text-ignored          a line held more than its pair
//   too-many-points       more pairs than the legacy table holds
//   legacy-inexact        the legacy area under the curve differs from
//                         auc_trapezoid by more than 1e-4 of it (added by the
//                         batch, which knows the legacy number)
//   line N: "TEXT"        the pairs could not be read: where, with the text
//                         that is not a number (at most 40 bytes of whole
//                         UTF-8 characters, control characters as ?)
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recio/data_text.h"

namespace zel::app {

struct ExactResult {
  std::size_t points = 0;
  double auc_trapezoid = 0.0;
  std::optional<double> cmax, tmax;    // none without pairs
  std::optional<double> clast, tlast;  // none when no concentration is above zero
};

// How a batch reads exports (both change the text every reader sees; the
// file is never changed):
//   lenient        a UTF-8 byte-order mark is dropped; lines before the first
//                  pair whose first field (cells end at a tab, comma,
//                  semicolon or blank) is not a number are skipped; a line
//                  whose time or concentration is missing (an empty field,
//                  NA, NaN, ND, BLQ, BQL, <LOQ, LLOQ or -, in any case) is
//                  dropped
//   decimal_comma  a comma between two digits is a decimal point, and a
//                  semicolon separates fields as a comma does
struct ReadingOptions {
  bool lenient = false;
  bool decimal_comma = false;
};

// The text the runs read: the file's bytes with what the options take out
// replaced by blanks (line ends kept), so that every offset and line number
// is the file's own. Blank lines and blanks between values are skipped by
// the free-form reads, so the legacy run reads this text exactly as it
// would read a file holding only the remaining lines.
struct PreparedText {
  std::string changed;    // the prepared bytes, when an option changed anything
  std::string_view text;  // the bytes to read: `changed`, or the file's own
  std::vector<std::string> flags;
};
void PrepareText(std::string_view bytes, ReadingOptions options, PreparedText& prepared);

// The pairs the legacy reads of the same text store in the table, when the
// exact reading shows that those reads take them without a failure: each
// value as the single-precision value the reads give for its token (the
// token's nearest double, narrowed), the first 2000 pairs, and whether a
// 2001st followed (too many points). So the batch reads each token once.
struct LegacyPairs {
  std::vector<float> t, c;
  bool too_many = false;
};

// The whole reading of one file's text: the exact result (none when the
// pairs could not be read), the reader's flags, the pairs read, in file
// order (those before the unreadable text when the reading stopped), and
// the legacy table's pairs (none when the legacy reads would fail within
// them: a value beyond the single range, or a token that cannot be read;
// those reads then run and report the failure themselves).
struct ExactReading {
  std::optional<ExactResult> exact;
  std::vector<std::string> flags;
  std::vector<recio::DoublePair> file_order;
  std::optional<LegacyPairs> legacy;
};
// `bytes` is the file as read, `prepared` the text made from it.
ExactReading ReadExact(std::string_view bytes, const PreparedText& prepared, ReadingOptions options);

// The largest data file a batch run reads (about 800,000 pairs); a larger
// one, such as a file that never stops growing, is an error row.
inline constexpr std::size_t kLargestBatchFile = 16 * 1024 * 1024;

// In the batch run of one file, once the data file is connected: reads it
// whole, hands the prepared text to the legacy reads of unit 4 and reads it
// exactly. False when the file is larger than kLargestBatchFile; `reading`
// holds no exact result when a read was refused.
bool ReadDataFileForBatch(ReadingOptions options, ExactReading& reading);

// The bytes the batch run read from its data file, as the file holds them
// (before any option prepared them): for the file's size and checksum.
// Valid in that run after ReadDataFileForBatch.
std::string_view DataFileBytes();

// The computation over pairs already in time order.
ExactResult ComputeExact(std::span<const recio::DoublePair> time_ordered);

// The legacy area under the curve is further from auc_trapezoid than the
// integrator's relative tolerance.
bool LegacyInexact(float area_under, double auc_trapezoid);

// A flag that makes an otherwise ok row a warning.
bool IsWarningFlag(std::string_view flag);

// The shortest decimal text that reads back to the same double.
std::string DoubleText(double value);

}  // namespace zel::app
