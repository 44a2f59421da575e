// The data file as one text: read whole, then handed to the reads of unit 4
// and to the reader of double pairs, so that a file (or a pipe, or standard
// input) is read from the system once and every reader sees the same bytes.
//
//   DataText file = ReadDataFileWhole(kDataFileUnit, kLargest);   // after Connect
//   ReadDataFileFrom(kDataFileUnit, file);     // unit 4 now reads file.bytes
//   DoublePairs pairs = ReadDoublePairs(file.bytes);
//
// The reads of unit 4 then behave exactly as if they read the handle: the
// same blocks, the same end of input, and a refused read (6500) at the same
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::recio {

struct DataText {
  std::string bytes;       // every byte read, in order
  bool refused = false;    // the system refused a read after these bytes
  bool too_large = false;  // more bytes were there than the limit allowed; `bytes` holds the limit
};

// Reads the handle of the connected unit to its end, at most `limit` bytes
// (one more tells that there were more).
DataText ReadDataFileWhole(std::int32_t unit, std::size_t limit);

// From now on the reads of `unit` take their bytes from `text` (which must
// outlive them), then meet end of input, or a refused read when `refused`.
void ReadDataFileFrom(std::int32_t unit, std::string_view text, bool refused);

struct DoublePair {
  double t = 0.0, c = 0.0;
};

// The pairs of a text read as the data file is read (the same tokens,
// separators, repeat counts, null values and slashes; each pair starts on a
// new line; a value left out is 0), each value converted to the nearest
// double, with no limit on their number. Reading stops at the end of the
// text or at the first value that cannot be read.
struct DoublePairs {
  std::vector<DoublePair> pairs;  // in file order
  bool text_ignored = false;      // a line held more than its pair
  int status = 0;                 // 0, or the run-time error number that stopped the reading
  std::size_t failure_at = 0;     // status != 0: the offset where the unreadable text begins
};
DoublePairs ReadDoublePairs(std::string_view text);

// The single-precision value that the reads of unit 4 give for a value
// whose nearest double is `value`: false when it lies beyond the single
// range, where those reads fail with 6104 instead.
bool SingleFromDouble(double value, float& single);

// True when `token` is a number as the data file writes numbers.
bool IsRealToken(std::string_view token);

}  // namespace zel::recio
