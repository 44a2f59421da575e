/*
 * Turns the milestones of a run into frames and turns a channel of frames back into a RunReport.
 * Each frame builder writes its fields through a FrameWriter in the same order that the matching
 * decoder reads them. DecodeRunReport asks FrameReader for one whole frame at a time and
 * dispatches on the tag to a decoder with that frame's FieldReader. A decoder reads all of its
 * fields first and changes the report only if the reader is still ok, so a short payload leaves
 * the report as it was. A later frame with the same tag replaces what an earlier one set.
 */
#include "app/run_record.h"

#include <utility>

namespace zel::app {

// A failed reader stays failed and consumes nothing more. Each later field reads as zero because
// out is cleared, so callers can read every field first and check ok() once.
bool FieldReader::Take(void* out, std::size_t size) {
  if (!ok_ || bytes_.size() < size) {
    ok_ = false;
    std::memset(out, 0, size);
    return false;
  }
  std::memcpy(out, bytes_.data(), size);
  bytes_.remove_prefix(size);
  return true;
}

std::int32_t FieldReader::Int() {
  std::int32_t value = 0;
  Take(&value, sizeof value);
  return value;
}

std::int64_t FieldReader::Int64() {
  std::int64_t value = 0;
  Take(&value, sizeof value);
  return value;
}

double FieldReader::Double() {
  double value = 0.0;
  Take(&value, sizeof value);
  return value;
}

// The length prefix is checked against the bytes that remain; a negative or oversized length fails
// the reader and yields an empty string.
std::string FieldReader::Text() {
  const std::int32_t size = Int();
  if (!ok_ || size < 0 || static_cast<std::size_t>(size) > bytes_.size()) {
    ok_ = false;
    return {};
  }
  std::string text(bytes_.substr(0, static_cast<std::size_t>(size)));
  bytes_.remove_prefix(static_cast<std::size_t>(size));
  return text;
}

bool FrameReader::Next(Frame& frame) {
  constexpr std::size_t kHeader = FrameWriter::kHeaderSize;
  if (bytes_.size() < kHeader) return false;
  std::uint32_t length = 0;
  // The payload length sits in bytes 1 to 4 in host order, just after the tag byte.
  std::memcpy(&length, bytes_.data() + 1, sizeof length);
  // Subtracting rather than adding avoids overflow of kHeader + length. Example: 8 bytes left and
  // length 4 gives 3 < 4, a truncated frame. Nothing is consumed, so every later call also returns
  // false.
  if (bytes_.size() - kHeader < length) return false;
  frame.tag = static_cast<RunTag>(bytes_[0]);
  frame.fields = FieldReader(bytes_.substr(kHeader, length));
  bytes_.remove_prefix(kHeader + length);
  return true;
}

// c must hold at least t.size() values; each pair goes out as t then c, as float bit patterns.
std::string TableReadFrame(std::span<const float> t, std::span<const float> c) {
  FrameWriter frame(RunTag::kTableRead);
  frame.Int(static_cast<std::int32_t>(t.size()));
  for (std::size_t i = 0; i < t.size(); ++i) frame.Real(t[i]).Real(c[i]);
  return std::string(frame.Finish());
}

std::string IntegrationFrame(IntegrationStep step, const RunReport::Integration& integration) {
  FrameWriter frame(RunTag::kIntegration);
  frame.Int(static_cast<std::int32_t>(step)).Real(integration.result).Real(integration.last_time);
  frame.Int(integration.error_type).Int(integration.error_code);
  return std::string(frame.Finish());
}

std::string ExactFrame(const ExactResult& exact) {
  FrameWriter frame(RunTag::kExact);
  frame.Int64(static_cast<std::int64_t>(exact.points)).Double(exact.auc_trapezoid);
  // Bit 1 marks cmax with tmax and bit 2 marks clast with tlast; for example, only clast gives 2.
  // Absent values are written as 0.0, so the payload always has the same layout.
  frame.Int((exact.cmax ? 1 : 0) | (exact.clast ? 2 : 0));
  frame.Double(exact.cmax.value_or(0.0)).Double(exact.tmax.value_or(0.0));
  frame.Double(exact.clast.value_or(0.0)).Double(exact.tlast.value_or(0.0));
  return std::string(frame.Finish());
}

std::string ReadingFlagsFrame(std::span<const std::string> flags) {
  FrameWriter frame(RunTag::kReadingFlags);
  frame.Int(static_cast<std::int32_t>(flags.size()));
  for (const std::string& flag : flags) frame.Text(flag);
  return std::string(frame.Finish());
}

std::string ExactPairsFrame(std::span<const recio::DoublePair> pairs) {
  FrameWriter frame(RunTag::kExactPairs);
  frame.Int64(static_cast<std::int64_t>(pairs.size()));
  for (const recio::DoublePair& pair : pairs) frame.Double(pair.t).Double(pair.c);
  return std::string(frame.Finish());
}

namespace {

void DecodeExact(FieldReader& in, RunReport& report) {
  ExactResult exact;
  const std::int64_t points = in.Int64();
  exact.auc_trapezoid = in.Double();
  const std::int32_t present = in.Int();
  const double cmax = in.Double(), tmax = in.Double(), clast = in.Double(), tlast = in.Double();
  // A negative point count is treated as damage, like a short payload.
  if (!in.ok() || points < 0) return;
  exact.points = static_cast<std::size_t>(points);
  if (present & 1) exact.cmax = cmax, exact.tmax = tmax;
  if (present & 2) exact.clast = clast, exact.tlast = tlast;
  report.exact = exact;
}

void DecodeReadingFlags(FieldReader& in, RunReport& report) {
  const std::int32_t count = in.Int();
  std::vector<std::string> flags;
  // The loop stops at the first failed text, and the partial list is then dropped. A negative
  // count stores an empty list.
  for (std::int32_t i = 0; i < count && in.ok(); ++i) flags.push_back(in.Text());
  if (in.ok()) report.flags = std::move(flags);
}

void DecodeTable(FieldReader& in, RunReport& report) {
  const std::int32_t n = in.Int();
  // A count the payload cannot hold is a damaged frame, not a table.
  if (!in.ok() || n < 0 || in.left() / 8 < static_cast<std::size_t>(n)) return;
  // The check above ensures 8 bytes per pair, two 4-byte reals. Example: n = 3 needs 24 bytes, and
  // 20 left gives 20 / 8 = 2 < 3, so the frame is rejected. Every read in the loop therefore
  // succeeds.
  report.t.resize(static_cast<std::size_t>(n));
  report.c.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < report.t.size(); ++i) {
    report.t[i] = in.Real();
    report.c[i] = in.Real();
  }
  report.pairs = n;
}

void DecodeExactPairs(FieldReader& in, RunReport& report) {
  const std::int64_t n = in.Int64();
  // A count the payload cannot hold is a damaged frame, not pairs.
  if (!in.ok() || n < 0 || in.left() / 16 < static_cast<std::uint64_t>(n)) return;
  // 16 bytes per pair, two doubles; dividing instead of multiplying keeps a huge n from
  // overflowing.
  report.exact_pairs.resize(static_cast<std::size_t>(n));
  for (recio::DoublePair& pair : report.exact_pairs) {
    pair.t = in.Double();
    pair.c = in.Double();
  }
}

void DecodeIntegration(FieldReader& in, RunReport& report) {
  const std::int32_t step = in.Int();
  RunReport::Integration integration;
  integration.result = in.Real();
  integration.last_time = in.Real();
  integration.error_type = in.Int();
  integration.error_code = in.Int();
  if (!in.ok()) return;
  // A step number that matches neither integration is ignored.
  if (step == static_cast<std::int32_t>(IntegrationStep::kOverTable)) report.over_table = integration;
  if (step == static_cast<std::int32_t>(IntegrationStep::kFromZero)) report.from_zero = integration;
}

void DecodeStop(FieldReader& in, RunReport& report) {
  const std::int32_t status = in.Int();
  if (!in.ok()) return;
  for (ExitStatus known : {ExitStatus::kNormal, ExitStatus::kRuntimeError, ExitStatus::kStopAfterError}) {
    // Only a status equal to one of these three known values sets stop; any other value leaves it
    // empty.
    if (status == StatusNumber(known)) report.stop = known;
  }
}

}  // namespace

RunReport DecodeRunReport(std::string_view bytes) {
  RunReport report;
  FrameReader frames(bytes);
  // Reading ends at the end of the bytes or at the first truncated frame, and the frames before it
  // still count.
  for (Frame frame; frames.Next(frame);) {
    FieldReader& in = frame.fields;
    switch (frame.tag) {
      case RunTag::kTableRead: DecodeTable(in, report); break;
      case RunTag::kTooManyPoints: report.too_many_points = true; break;
      case RunTag::kIntegration: DecodeIntegration(in, report); break;
      case RunTag::kFirstTimeMoved: report.first_time_moved = true; break;
      case RunTag::kAreaAbove: {
        const float area = in.Real();
        if (in.ok()) report.area_above = area;
        break;
      }
      case RunTag::kStop: DecodeStop(in, report); break;
      case RunTag::kRuntimeError: {
        const std::int32_t kind = in.Int();
        const std::int32_t number = in.Int();
        // The kind arrives as a four-byte integer and is narrowed to char.
        if (in.ok()) report.runtime_error = RunReport::RuntimeError{static_cast<char>(kind), number};
        break;
      }
      case RunTag::kFileDigest: {
        const std::int64_t size = in.Int64();
        std::string digest = in.Text();
        // The digest is raw bytes, so it must be exactly 32 long; any other length drops both the
        // size and the digest.
        if (in.ok() && size >= 0 && digest.size() == 32) {
          report.file_size = static_cast<std::uint64_t>(size);
          report.sha256 = std::move(digest);
        }
        break;
      }
      case RunTag::kExact: DecodeExact(in, report); break;
      case RunTag::kReadingFlags: DecodeReadingFlags(in, report); break;
      case RunTag::kExactPairs: DecodeExactPairs(in, report); break;
      default: break;  // a tag of a later version: skipped
    }
  }
  return report;
}

}  // namespace zel::app
