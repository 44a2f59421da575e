// Batch mode: the command line, one isolated run per data file, the CSV
// table and the report page.
#include "app/batch.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "app/batch_order.h"
#include "app/batch_report.h"
#include "app/batch_run.h"
#include "runtime/facts.h"
#include "runtime/isolate.h"
#include "runtime/platform.h"

namespace zel::app {
namespace {

constexpr std::string_view kUsage =
    "usage: zelvantor --batch [--no-header] [--report FILE.html] [--time-unit TEXT] [--conc-unit TEXT]\n"
    "                 [--lenient] [--decimal-comma] DATAFILE...\n";
constexpr std::string_view kHeader =
    "file,pairs,area_under,last_time,t0_point_added,area_above,status,message,"
    "points,auc_trapezoid,cmax,tmax,clast,tlast,flags\r\n";

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

std::string CsvNumber(const std::optional<float>& value) { return value ? NumberText(*value) : std::string(); }

std::string CsvNumber(const std::optional<double>& value) { return value ? DoubleText(*value) : std::string(); }

// points .. flags: empty but for the flags when the pairs could not be read.
std::string CsvExact(const BatchRow& row) {
  std::string flags;
  for (const std::string& flag : row.flags) flags += (flags.empty() ? "" : ";") + flag;
  if (!row.exact) return ",,,,,," + CsvField(flags);
  const ExactResult& e = *row.exact;
  return std::to_string(e.points) + ',' + DoubleText(e.auc_trapezoid) + ',' + CsvNumber(e.cmax) + ',' +
         CsvNumber(e.tmax) + ',' + CsvNumber(e.clast) + ',' + CsvNumber(e.tlast) + ',' + CsvField(flags);
}

std::string CsvRow(const BatchRow& row) {
  return CsvField(row.file) + ',' + (row.pairs ? std::to_string(*row.pairs) : std::string()) + ',' +
         CsvNumber(row.area_under) + ',' + CsvNumber(row.last_time) + ',' + (row.t0_point_added ? "yes" : "no") +
         ',' + CsvNumber(row.area_above) + ',' + std::string(StatusWord(row.status)) + ',' + CsvField(row.message) +
         ',' + CsvExact(row) + "\r\n";
}

// Standard output carries the table: a row that cannot be written is lost,
// so the batch ends there, saying so, rather than report success.
void WriteOut(std::string_view text) {
  if (platform::WriteAll(platform::kStdout, text)) return;
  platform::WriteAll(platform::kStderr, "zelvantor: standard output could not be written\n");
  platform::Exit(ExitStatus::kRuntimeError);
}

[[noreturn]] void UsageError(std::string_view why) {
  platform::WriteAll(platform::kStderr, "zelvantor: " + std::string(why) + "\n");
  platform::WriteAll(platform::kStderr, kUsage);
  platform::Exit(ExitStatus::kStopAfterError);
}

struct Request {
  std::string report;  // empty: no report
  bool header = true;  // false: the rows only, so the tables of shards concatenate
  std::string time_unit, conc_unit;
  ReadingOptions reading;
  std::vector<std::string> files;
};

// --batch, then options up to the first other argument (or "--"), then
// the data files.
Request ParseCommandLine() {
  Request request;
  const int count = platform::ArgumentCount();
  int i = 2;
  for (; i <= count; ++i) {
    const std::string_view arg = platform::Argument(i);
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--no-header") {
      request.header = false;
    } else if (arg == "--report") {
      if (i == count || platform::Argument(i + 1).empty()) UsageError("--report needs the name of the page to write");
      request.report = platform::Argument(++i);
    } else if (arg.starts_with("--report=")) {
      request.report = arg.substr(9);
      if (request.report.empty()) UsageError("--report needs the name of the page to write");
    } else if (arg == "--time-unit" || arg == "--conc-unit") {
      if (i == count) UsageError(std::string(arg) + " needs a text");
      (arg == "--time-unit" ? request.time_unit : request.conc_unit) = platform::Argument(++i);
    } else if (arg.starts_with("--time-unit=")) {
      request.time_unit = arg.substr(12);
    } else if (arg.starts_with("--conc-unit=")) {
      request.conc_unit = arg.substr(12);
    } else if (arg == "--lenient" || arg == "--decimal-comma") {
      bool& option = arg == "--lenient" ? request.reading.lenient : request.reading.decimal_comma;
      if (option) UsageError(std::string(arg) + " given twice");
      option = true;
    } else if (arg.starts_with("--")) {
      UsageError("unknown option " + std::string(arg));
    } else {
      break;
    }
  }
  for (; i <= count; ++i) request.files.emplace_back(platform::Argument(i));
  if (request.files.empty()) UsageError("no data files given");
  for (const std::string& file : request.files) {
    if (!request.report.empty() && (file == request.report || platform::SameFile(file, request.report))) {
      UsageError("the report " + request.report + " would overwrite the data file " + file);
    }
  }
  return request;
}

}  // namespace

bool IsBatchRequest() { return platform::Argument(1) == "--batch" || platform::IsolatedRunRequested(); }

std::string NumberText(float value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Batch() {
  if (platform::IsolatedRunRequested()) platform::RunAsIsolated(RunOneFile);
  const Request request = ParseCommandLine();
  std::optional<ReportWriter> report;
  if (!request.report.empty()) {
    ReportContext context{platform::SecondsSinceEpoch(), {}, platform::WorkingFolder(), request.time_unit,
                          request.conc_unit};
    for (int i = 1; i <= platform::ArgumentCount(); ++i) context.arguments.emplace_back(platform::Argument(i));
    report.emplace(request.report, std::move(context));
  }
  bool all_good = true;
  if (request.header) WriteOut(kHeader);
  // Rows are written in argument order as soon as every earlier row is
  // known, and dropped once written.
  InOrder<BatchRow> rows([&](BatchRow&& row) {
    WriteOut(CsvRow(row));
    if (report) report->Add(std::move(row));
  });
  std::vector<std::string> arguments;
  for (const std::string& file : request.files) arguments.push_back(RunArgument(request.reading, file));
  platform::RunIsolated(arguments, platform::ProcessorCount(), RunOneFile,
                        [&](std::size_t index, platform::IsolatedRun&& run) {
                          BatchRow row;
                          row.file = request.files[index];
                          Classify(std::move(run), row);
                          all_good = all_good && IsGood(row.status);
                          if (!report) row.t.clear(), row.c.clear();
                          rows.Add(index, std::move(row));
                        });
  if (report) {
    const std::string why = report->Finish();
    if (!why.empty()) {
      platform::WriteAll(platform::kStderr, "zelvantor: cannot write the report " + request.report + ": " + why + "\n");
      platform::Exit(ExitStatus::kStopAfterError);
    }
  }
  platform::Exit(all_good ? ExitStatus::kNormal : ExitStatus::kRuntimeError);
}

}  // namespace zel::app
