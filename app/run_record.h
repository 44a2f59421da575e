// The result record of a batch run: what the run reached, step by step, as
// typed frames the run sends to the batch over its result channel while it
// goes, so that the batch learns how far a run got however it ended.
//
// A frame is a tag byte, the payload's length in four bytes and the payload:
// integers in four bytes, reals as their bit patterns, texts as a length and
// their bytes, all in host byte order (the batch and its runs are one
// program on one machine). The reader skips a frame whose tag it does not
// know and ignores one whose payload is too short, and stops at a truncated
// frame; so a new tag and new trailing fields can be added without touching
// the frames that exist.
//
//   RecordSend(FrameWriter(RunTag::kAreaAbove).Real(area).Finish());   // in the run
//   const RunReport report = DecodeRunReport(run.result);              // in the batch
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/exact.h"
#include "runtime/exit_status.h"

namespace zel::app {

enum class RunTag : std::uint8_t {
  kTableRead = 'P',       // n, then n pairs t, c: the table has been read
  kTooManyPoints = 'M',   // a pair beyond the limit came: the table was not read
  kIntegration = 'I',     // step, result, last time, error type, error code
  kFirstTimeMoved = 'Z',  // the first time became 0 for the second integration
  kAreaAbove = 'A',       // area above: the run has reached its end
  kStop = 'S',            // the exit status the run ends with
  kRuntimeError = 'E',    // kind letter and number of the run-time error report
  kFileDigest = 'H',      // size (8 bytes), SHA-256 (a text of 32 bytes) of the bytes the run read
  kExact = 'X',           // points (8 bytes), auc, which of cmax/clast exist, cmax, tmax, clast, tlast
  kReadingFlags = 'F',    // count, then each flag of the reading checks as a text
  kExactPairs = 'D',      // count (8 bytes), then each pair t, c as doubles, in file order: the
                          // exact reading's pairs, sent only when a report is written
};

// The two integrations of a run.
enum class IntegrationStep : std::int32_t { kOverTable = 0, kFromZero = 1 };

// A frame's bytes without allocation: for frames sent from a signal handler.
class FixedBytes {
 public:
  void append(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && size_ < sizeof bytes_; ++i) bytes_[size_++] = data[i];
  }
  char* data() { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  char bytes_[32] = {};
  std::size_t size_ = 0;
};

// Lays out one frame in `Bytes` (std::string, or FixedBytes where nothing
// may allocate).
template <class Bytes>
class BasicFrameWriter {
 public:
  explicit BasicFrameWriter(RunTag tag) {
    const char byte = static_cast<char>(tag);
    bytes_.append(&byte, 1);
    Int(0);  // the payload length, set by Finish
  }
  BasicFrameWriter& Int(std::int32_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  BasicFrameWriter& Real(float value) { return Int(std::bit_cast<std::int32_t>(value)); }
  BasicFrameWriter& Int64(std::int64_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  BasicFrameWriter& Double(double value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  BasicFrameWriter& Text(std::string_view text) {
    Int(static_cast<std::int32_t>(text.size()));
    bytes_.append(text.data(), text.size());
    return *this;
  }
  // The finished frame; valid as long as the writer.
  std::string_view Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - kHeaderSize);
    std::memcpy(bytes_.data() + 1, &length, sizeof length);
    return {bytes_.data(), bytes_.size()};
  }

  static constexpr std::size_t kHeaderSize = 5;

 private:
  Bytes bytes_;
};
using FrameWriter = BasicFrameWriter<std::string>;
using SmallFrameWriter = BasicFrameWriter<FixedBytes>;

// Reads the fields of one frame's payload in order. A field beyond the end
// reads as zero and marks the reader as failed.
class FieldReader {
 public:
  explicit FieldReader(std::string_view payload = {}) : bytes_(payload) {}
  std::int32_t Int();
  float Real() { return std::bit_cast<float>(Int()); }
  std::int64_t Int64();
  double Double();
  std::string Text();
  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size(); }

 private:
  bool Take(void* out, std::size_t size);
  std::string_view bytes_;
  bool ok_ = true;
};

struct Frame {
  RunTag tag{};
  FieldReader fields;
};

// Splits the bytes of a result channel into frames.
class FrameReader {
 public:
  explicit FrameReader(std::string_view bytes) : bytes_(bytes) {}
  // The next whole frame; false at the end or at a truncated frame.
  bool Next(Frame& frame);

 private:
  std::string_view bytes_;
};

// What a run reached, from its frames; empty where it never got there.
struct RunReport {
  struct Integration {
    float result = 0.0f;
    float last_time = 0.0f;
    std::int32_t error_type = 0;  // the type the integration left on the error service (0: none)
    std::int32_t error_code = 0;
  };
  struct RuntimeError {
    char kind = 0;  // 'F' or 'M'
    std::int32_t number = 0;
  };
  std::optional<std::int32_t> pairs;  // the table has been read
  std::vector<float> t, c;
  bool too_many_points = false;
  std::optional<Integration> over_table, from_zero;
  bool first_time_moved = false;
  std::optional<float> area_above;  // the run reached its end
  std::optional<ExitStatus> stop;   // the end the run reached, as it said
  std::optional<RuntimeError> runtime_error;
  std::optional<std::uint64_t> file_size;  // the bytes the run read (any file): their size and
  std::string sha256;                      // the 32 bytes of their SHA-256
  std::optional<ExactResult> exact;        // the pairs were read exactly
  std::vector<std::string> flags;          // the reading checks that fired
  std::vector<recio::DoublePair> exact_pairs;  // the pairs read exactly, in file order (for a report)
};

RunReport DecodeRunReport(std::string_view bytes);

// The frames, laid out for sending.
std::string TableReadFrame(std::span<const float> t, std::span<const float> c);
std::string IntegrationFrame(IntegrationStep step, const RunReport::Integration& integration);
std::string ExactFrame(const ExactResult& exact);
std::string ReadingFlagsFrame(std::span<const std::string> flags);
std::string ExactPairsFrame(std::span<const recio::DoublePair> pairs);

}  // namespace zel::app
