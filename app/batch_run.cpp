#include "app/batch_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "app/batch_command.h"
#include "app/exact.h"
#include "app/peak_area.h"
#include "app/run_record.h"
#include "app/sha256.h"
#include "errors/errors.h"
#include "recio/connect.h"
#include "recio/unit.h"
#include "integration/integration.h"
#include "runtime/fpenv.h"
#include "runtime/platform.h"
#include "runtime/report.h"

namespace zel::app {
namespace {

void Send(std::string_view frame) { platform::SendIsolatedResult(frame); }

// Both are called on the way out of the process, the second also from the
// trap handler: frames without allocation.
void SendStop(ExitStatus status) {
  SmallFrameWriter frame(RunTag::kStop);
  Send(frame.Int(StatusNumber(status)).Finish());
}

void SendRuntimeError(char kind, int number) {
  SmallFrameWriter frame(RunTag::kRuntimeError);
  Send(frame.Int(kind).Int(number).Finish());
}

// The integration just returned: its result and what it left on the error
// service (type and code of the entry the integrator popped).
void SendIntegration(IntegrationStep step, float result) {
  const errors::ServiceState& state = errors::State();
  RunReport::Integration integration;
  integration.result = result;
  integration.last_time = LastTime(ProfileTable());
  integration.error_type = errors::N1RTY(1);
  integration.error_code = state.levcod[static_cast<std::size_t>(state.level) + 1];
  Send(IntegrationFrame(step, integration));
}

// The record of what was read: size and digest of the bytes the run read.
void SendFileDigest(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  const std::array<std::uint8_t, 32> digest = hash.Digest();
  FrameWriter frame(RunTag::kFileDigest);
  frame.Int64(static_cast<std::int64_t>(bytes.size()));
  Send(frame.Text(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())).Finish());
}

// Adds `words` to a message, a blank between.
void Append(std::string& message, std::string_view words) {
  if (words.empty()) return;
  if (!message.empty()) message += ' ';
  message += words;
}

// The row's status from the end the run reported, checked against the end
// the system saw.
RowStatus StatusOf(const platform::IsolatedRun& run, const RunReport& report, std::string& message) {
  if (!run.started) {
    message = "no process could be started for this file: " + run.failure;
    return RowStatus::kError;
  }
  if (!run.failure.empty()) {
    Append(message, run.failure);
    return RowStatus::kError;
  }
  if (!run.exited) {
    Append(message, "ended by signal " + std::to_string(run.status));
    return RowStatus::kError;
  }
  if (!report.stop || StatusNumber(*report.stop) != run.status) {
    Append(message, "ended with exit status " + std::to_string(run.status));
    return RowStatus::kError;
  }
  switch (*report.stop) {
    case ExitStatus::kNormal:
      if (!report.area_above) break;
      return message.empty() ? RowStatus::kOk : RowStatus::kWarning;
    case ExitStatus::kStopAfterError:
      return report.too_many_points ? RowStatus::kTooManyPoints : RowStatus::kFailed;
    case ExitStatus::kRuntimeError:
      break;
  }
  return RowStatus::kError;
}

// The data file read whole and exactly; the legacy table is then filled
// from the same reading, or, where the legacy reads would fail, by those
// reads of the same bytes. A file beyond the limit (one that never stops
// growing, say) is not read further: an error row.
TableRead ReadExactly(const RunRequest& request) {
  ExactReading reading;
  if (!ReadDataFileForBatch(request.reading, reading)) {
    platform::WriteAll(platform::kStderr, "zelvantor: the data file holds more than " +
                                              std::to_string(kLargestBatchFile) + " bytes, the most a batch run reads\n");
    platform::Exit(ExitStatus::kRuntimeError);
  }
  if (request.report) SendFileDigest(DataFileBytes());
  if (!reading.flags.empty()) Send(ReadingFlagsFrame(reading.flags));
  if (reading.exact) {
    Send(ExactFrame(*reading.exact));
    // The plot draws what the exact area integrates.
    if (request.report) Send(ExactPairsFrame(reading.file_order));
  }
  if (!reading.legacy) return ReadTable();
  return FillTable(reading.legacy->t, reading.legacy->c, reading.legacy->too_many);
}

// The legacy area is further from the exact one than the integrator's
// tolerance; an ok row with a check that casts doubt on it is a warning.
void AddLegacyChecks(BatchRow& row) {
  if (row.exact && row.area_under && LegacyInexact(*row.area_under, row.exact->auc_trapezoid)) {
    row.flags.emplace_back("legacy-inexact");
  }
  if (row.status == RowStatus::kOk && std::any_of(row.flags.begin(), row.flags.end(), IsWarningFlag)) {
    row.status = RowStatus::kWarning;
  }
}

// A worker does one run after another: every layer's saved state goes back
// to the state the process started in, so that nothing of one file reaches
// the next. (A fresh process is in that state already.)
void StartAfresh() {
  fpenv::EnableTraps();  // no exception flag left over, the traps as at the start
  errors::ResetService();
  recio::ResetForNextRun();
  integration::ResetForNextRun();
  ResetTable();
}

}  // namespace

std::string RunArgument(const RunRequest& request, std::string_view name) {
  const int how = (request.reading.lenient ? 1 : 0) + (request.reading.decimal_comma ? 2 : 0) + (request.report ? 4 : 0);
  return static_cast<char>('0' + how) + std::string(name);
}

void RunOneFile(std::string_view argument) {
  StartAfresh();
  RunRequest request;
  if (!argument.empty()) {
    const int how = argument.front() - '0';
    request.reading.lenient = (how & 1) != 0;
    request.reading.decimal_comma = (how & 2) != 0;
    request.report = (how & 4) != 0;
    argument.remove_prefix(1);
  }
  const std::string_view name = argument;
  // No command-line argument may stand in for a blank name: the run asks
  // on the console, finds no input there and ends with its report.
  platform::SetArguments(0, nullptr);
  platform::SetExitObserver(SendStop);
  runtime::SetRuntimeErrorObserver(SendRuntimeError);
  const std::string opened = recio::StrippedName(name);
  if (IsStandardInputName(opened)) {
    recio::ConnectStandardInput(recio::kDataFileUnit, opened);
  } else {
    ConnectDataFile(name);
  }
  if (ReadExactly(request) == TableRead::kTooManyPoints) {
    Send(FrameWriter(RunTag::kTooManyPoints).Finish());
    TooManyPoints();
  }
  const Table& table = ProfileTable();
  const auto n = static_cast<std::size_t>(table.n);
  Send(TableReadFrame(std::span(table.t.data(), n), std::span(table.c.data(), n)));

  float result = 0.0f;
  IntegrateOverTable(result);
  SendIntegration(IntegrationStep::kOverTable, result);
  if (StartsAfterZero()) {
    MoveFirstTimeToZero();
    Send(FrameWriter(RunTag::kFirstTimeMoved).Finish());
    IntegrateFromZero(result);
    SendIntegration(IntegrationStep::kFromZero, result);
  }
  Send(FrameWriter(RunTag::kAreaAbove).Real(AreaAbove(result)).Finish());
}

void Classify(platform::IsolatedRun&& run, BatchRow& row) {
  RunReport report = DecodeRunReport(run.result);
  row.pairs = report.pairs;
  row.t = std::move(report.t);
  row.c = std::move(report.c);
  if (report.over_table) {
    row.area_under = report.over_table->result;
    row.last_time = report.over_table->last_time;
  }
  row.t0_point_added = report.first_time_moved;
  row.area_above = report.area_above;
  row.bytes = report.file_size;
  row.sha256 = HexText(report.sha256);
  row.exact = report.exact;
  row.flags = std::move(report.flags);
  row.exact_pairs = std::move(report.exact_pairs);
  row.message = errors::MessageOnOneLine(run.out);
  Append(row.message, errors::MessageOnOneLine(run.err));
  row.status = StatusOf(run, report, row.message);
  AddLegacyChecks(row);
}

}  // namespace zel::app
