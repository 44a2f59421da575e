// Batch mode: the command line, one isolated run per data file, the CSV
// table and the report page.
#include "app/batch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <new>
#include <string_view>

#include "app/batch_command.h"
#include "app/batch_order.h"
#include "app/batch_report.h"
#include "app/batch_run.h"
#include "runtime/facts.h"
#include "runtime/isolate.h"
#include "recio/connect.h"
#include "runtime/platform.h"

namespace zel::app {
namespace {

// Printed on standard error by UsageError, after the reason for every usage error.
constexpr std::string_view kUsage =
    "usage: zelvantor --batch [--report FILE.html] [--output FILE.csv] [--files-from FILE] [--timeout SECONDS]\n"
    "                 [--time-unit TEXT] [--conc-unit TEXT] [--lenient] [--decimal-comma] [--no-header]\n"
    "                 [--] DATAFILE...\n";
// The column order must match the order of the fields CsvRow writes: fifteen columns, the last
// seven from CsvExact, and a CR LF ending like every row.
constexpr std::string_view kHeader =
    "file,pairs,area_under,last_time,t0_point_added,area_above,status,message,"
    "points,auc_trapezoid,cmax,tmax,clast,tlast,flags\r\n";

// A field holding a comma, a quote, CR or LF is wrapped in quotes with each quote doubled; any
// other field goes out as it is. For example, a"b,c becomes "a""b,c".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

// An absent number gives an empty field, so the columns stay aligned.
std::string CsvNumber(const std::optional<float>& value) { return value ? NumberText(*value) : std::string(); }

std::string CsvNumber(const std::optional<double>& value) { return value ? DoubleText(*value) : std::string(); }

// points .. flags: empty but for the flags when the pairs could not be read.
std::string CsvExact(const BatchRow& row) {
  std::string flags;
  // Flags are joined with ";" and no trailing separator: {"bom", "repeated-time"} gives
  // bom;repeated-time, and no flags give an empty field.
  for (const std::string& flag : row.flags) flags += (flags.empty() ? "" : ";") + flag;
  // Six commas stand for the six empty fields points to tlast, so the flags still land in the
  // fifteenth column.
  if (!row.exact) return ",,,,,," + CsvField(flags);
  const ExactResult& e = *row.exact;
  return std::to_string(e.points) + ',' + DoubleText(e.auc_trapezoid) + ',' + CsvNumber(e.cmax) + ',' +
         CsvNumber(e.tmax) + ',' + CsvNumber(e.clast) + ',' + CsvNumber(e.tlast) + ',' + CsvField(flags);
}

std::string CsvRow(const BatchRow& row) {
  // pairs stays empty until the file has been read, while t0_point_added is always yes or no here;
  // the report leaves that cell empty when there is no area_under.
  return CsvField(row.file) + ',' + (row.pairs ? std::to_string(*row.pairs) : std::string()) + ',' +
         CsvNumber(row.area_under) + ',' + CsvNumber(row.last_time) + ',' + (row.t0_point_added ? "yes" : "no") +
         ',' + CsvNumber(row.area_above) + ',' + std::string(StatusWord(row.status)) + ',' + CsvField(row.message) +
         ',' + CsvExact(row) + "\r\n";
}

// Where the table goes: standard output, or the --output file, replaced
// whole at the end.
struct TableSink {
  // Meaningful only once to_file is true; RunBatch sets both after BeginReplacing succeeds.
  platform::ReplacedFile file;
  // While false, rows go to standard output and WriteOut never touches file.
  bool to_file = false;
};

// The temporary files of the batch, removed when it ends before them.
struct Replacements {
  platform::ReplacedFile report;
  TableSink table;
  void Abandon() {
    platform::AbandonReplacing(report);
    platform::AbandonReplacing(table.file);
  }
};
// Global so that Fail and UsageError, reached from anywhere including the out-of-memory handler,
// can abandon whatever replacements have been begun.
Replacements g_replacements;

[[noreturn]] void Fail(std::string_view why) {
  // Abandoning comes before the message and the exit, so a partly written page or table never
  // takes the place of the old one.
  g_replacements.Abandon();
  platform::WriteAll(platform::kStderr, "zelvantor: " + std::string(why) + "\n");
  platform::Exit(ExitStatus::kStopAfterError);
}

[[noreturn]] void UsageError(std::string_view why) {
  // The same steps as Fail, with the usage text added after the reason.
  g_replacements.Abandon();
  platform::WriteAll(platform::kStderr, "zelvantor: " + std::string(why) + "\n");
  platform::WriteAll(platform::kStderr, kUsage);
  platform::Exit(ExitStatus::kStopAfterError);
}

// The table carries the rows: a row that cannot be written is lost, so the
// batch ends there, saying so, rather than report success.
void WriteOut(std::string_view text) {
  TableSink& table = g_replacements.table;
  // A failed write to standard output ends the batch with kRuntimeError, after abandoning the
  // report; a failed write to the --output file goes through Fail and ends with kStopAfterError.
  if (!table.to_file) {
    if (platform::WriteAll(platform::kStdout, text)) return;
    platform::WriteAll(platform::kStderr, "zelvantor: standard output could not be written\n");
    g_replacements.Abandon();
    platform::Exit(ExitStatus::kRuntimeError);
  }
  const std::string why = platform::AppendToReplacement(table.file, text);
  if (!why.empty()) Fail("cannot write the table " + table.file.path + ": " + why);
}

// The page or table written at the end would replace a data file: the name
// each run opens (blanks stripped, links followed) is compared.
void GuardDataFiles(const std::vector<std::string>& files, const std::string& target, std::string_view what) {
  // An empty target means standard output or no report, which no data file can be.
  if (target.empty()) return;
  for (const std::string& file : files) {
    const std::string opened = recio::StrippedName(file);
    // Names of standard input, and empty names, open no file on disk to compare with.
    if (opened.empty() || IsStandardInputName(opened)) continue;
    // The text comparison catches identical spellings; SameFile is asked about every other
    // spelling.
    if (opened == target || platform::SameFile(opened, target)) {
      UsageError("the " + std::string(what) + " " + target + " would overwrite the data file " + file);
    }
  }
}

BatchRequest ReadRequest() {
  std::vector<std::string_view> arguments;
  // Argument 1 is --batch itself (IsBatchRequest checks it), so parsing starts at argument 2; the
  // indices run up to ArgumentCount() inclusive.
  for (int i = 2; i <= platform::ArgumentCount(); ++i) arguments.push_back(platform::Argument(i));
  ParsedCommand parsed = ParseBatchArguments(arguments);
  if (!parsed.error.empty()) UsageError(parsed.error);
  BatchRequest& request = parsed.request;
  std::vector<std::string> expanded;
  // Only the command-line names are expanded; names from --files-from are appended afterwards as
  // they stand, and so get the later rows.
  for (const std::string& file : request.files) {
    for (std::string& name : platform::ExpandWildcards(file)) expanded.push_back(std::move(name));
  }
  request.files = std::move(expanded);
  if (!request.files_from.empty()) {
    std::string list;
    const std::string why = platform::ReadWholeFile(request.files_from, list);
    if (!why.empty()) UsageError("cannot read the list of names " + request.files_from + ": " + why);
    AppendListedNames(list, request.files);
  }
  // Checked after the list is read, so --files-from alone is enough.
  if (request.files.empty()) UsageError("no data files given");
  if (request.output == "-") request.output.clear();  // standard output, as without the option
  const bool list_on_stdin = request.files_from == "-";
  // Counts every data file whose opened name is standard input, plus one when the list itself
  // comes from it; for example "--files-from - -" counts two and is refused.
  const auto readers = std::count_if(request.files.begin(), request.files.end(), [](const std::string& file) {
    return IsStandardInputName(recio::StrippedName(file));
  });
  if (readers + (list_on_stdin ? 1 : 0) > 1) {
    UsageError("standard input can be read once per batch: give \"-\", /dev/stdin or /dev/fd/0 at most once");
  }
  // The guards run on the expanded and listed names, the ones the runs will open.
  GuardDataFiles(request.files, request.report, "report");
  GuardDataFiles(request.files, request.output, "table");
  // The list file is read before any output is begun, yet replacing it would destroy the list; "-"
  // names no file, so it is skipped.
  for (const auto& [target, what] : {std::pair{request.report, "report"}, std::pair{request.output, "table"}}) {
    if (!target.empty() && !request.files_from.empty() && request.files_from != "-" &&
        platform::SameTarget(target, request.files_from)) {
      UsageError("the " + std::string(what) + " " + target + " would overwrite the list of names " +
                 request.files_from);
    }
  }
  if (!request.report.empty() && !request.output.empty() && platform::SameTarget(request.report, request.output)) {
    UsageError("the report and the table would be the same file " + request.output);
  }
  return std::move(parsed.request);
}

// A progress line on standard error, when that is a terminal: files done of
// total, files per second, time elapsed; redrawn at most a few times a second.
class Progress {
 public:
  // The line is drawn only when standard error is a terminal, so logs and pipes get no carriage
  // returns.
  explicit Progress(std::size_t total)
      : total_(total), shown_(platform::IsTerminal(platform::kStderr)), start_(Clock::now()) {}
  void Done(std::size_t done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    // The call for the last file (done == total) always draws, so the final count is seen; other
    // calls within 250 ms of the last drawing are skipped. last_ starts at the clock's zero, so
    // the first call draws.
    if (done < total_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char rate[32];
    // One decimal place, and a zero elapsed time gives 0.0 rather than a division by zero: 30
    // files in 12 s give 2.5 files/s.
    const auto end = std::to_chars(rate, rate + sizeof rate, seconds > 0 ? done / seconds : 0.0,
                                   std::chars_format::fixed, 1).ptr;
    const std::string line = "\rzelvantor: " + std::to_string(done) + " of " + std::to_string(total_) + " files, " +
                             std::string(rate, end) + " files/s, " + std::to_string(static_cast<long>(seconds)) +
                             " s elapsed";
    // "\r" returns to the start of the line, and "\x1b[K" erases whatever a longer earlier line
    // left behind.
    platform::WriteAll(platform::kStderr, line + "\x1b[K");
  }
  ~Progress() {
    // Clears the line, so later messages on standard error start in the first column.
    if (shown_) platform::WriteAll(platform::kStderr, "\r\x1b[K");
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total_;
  bool shown_;
  Clock::time_point start_, last_{};
};

[[noreturn]] void RunBatch() {
  const BatchRequest request = ReadRequest();
  // A page or table that cannot be written is known before any file runs.
  if (!request.report.empty()) {
    // Begun before any run starts, so an unwritable page or table is a usage error and no file is
    // processed for nothing.
    const std::string why = platform::BeginReplacing(request.report, g_replacements.report);
    if (!why.empty()) UsageError("cannot write the report " + request.report + ": " + why);
  }
  if (!request.output.empty()) {
    const std::string why = platform::BeginReplacing(request.output, g_replacements.table.file);
    if (!why.empty()) UsageError("cannot write the table " + request.output + ": " + why);
    // Set only after success, so WriteOut writes to standard output until a table file exists.
    g_replacements.table.to_file = true;
  }
  std::optional<ReportWriter> report;
  if (!request.report.empty()) {
    // The written time stays 0 until Finish sets it; the recorded arguments start at 1 and so
    // include --batch.
    ReportContext context{0, {}, platform::WorkingFolder(), request.time_unit, request.conc_unit};
    for (int i = 1; i <= platform::ArgumentCount(); ++i) context.arguments.emplace_back(platform::Argument(i));
    report.emplace(g_replacements.report, std::move(context));
  }
  std::size_t done = 0;
  bool all_good = true;
  // The header comes before every row; --no-header drops it so that the tables of parts of one
  // list concatenate.
  if (request.header) WriteOut(kHeader);
  platform::IsolationOptions options;
  options.parallel = platform::ProcessorCount();
  options.timeout_seconds = request.timeout_seconds;
  // Only replacements that were begun (handle 0 or more) are listed as private handles for the
  // runs.
  for (const platform::ReplacedFile* file : {&g_replacements.report, &g_replacements.table.file}) {
    if (file->handle >= 0) options.private_handles.push_back(file->handle);
  }
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    // ReadRequest allowed at most one such name, so at most one index is set; when the list came
    // from standard input, none is.
    if (IsStandardInputName(recio::StrippedName(request.files[i]))) options.standard_input_run = i;
  }
  {
    // Scoped so that the progress line is cleared before the report is finished and before any
    // failure message.
    Progress progress(request.files.size());
    // Rows are written in argument order as soon as every earlier row is
    // known, and dropped once written.
    InOrder<BatchRow> rows([&](BatchRow&& row) {
      // Each row reaches the table before the report, and both receive rows in argument order.
      WriteOut(CsvRow(row));
      if (report) report->Add(std::move(row));
    });
    std::vector<std::string> arguments;
    arguments.reserve(request.files.size());
    const RunRequest run{request.reading, report.has_value()};
    for (const std::string& file : request.files) arguments.push_back(RunArgument(run, file));
    // The callback runs once per finished run, in finishing order; index is the file's position in
    // request.files.
    platform::RunIsolated(arguments, options, RunOneFile, [&](std::size_t index, platform::IsolatedRun&& run) {
      BatchRow row;
      row.file = request.files[index];
      Classify(std::move(run), row);
      // Becomes false at the first row whose status is neither ok nor warning, and stays false.
      all_good = all_good && IsGood(row.status);
      if (report) {
        // Draw builds the section now and drops the pairs, so rows waiting in InOrder hold only
        // text and figures; without a report the pairs are dropped at once.
        report->Draw(row, index + 1);
      } else {
        DropPairs(row);
      }
      rows.Add(index, std::move(row));
      // Counts finished runs, not written rows, so the progress can run ahead of the table.
      progress.Done(++done);
    });
  }
  // The report is finished before the table; when it fails, Fail abandons the table too.
  if (report) {
    const std::string why = report->Finish(platform::SecondsSinceEpoch());
    if (!why.empty()) Fail("cannot write the report " + request.report + ": " + why);
  }
  if (g_replacements.table.to_file) {
    const std::string why = platform::FinishReplacing(g_replacements.table.file);
    if (!why.empty()) Fail("cannot write the table " + request.output + ": " + why);
  }
  // Status 0 only when every row is ok or warning; a single other row gives kRuntimeError.
  platform::Exit(all_good ? ExitStatus::kNormal : ExitStatus::kRuntimeError);
}

}  // namespace

// True also whenever an isolated run is requested, whatever argument 1 is.
bool IsBatchRequest() { return platform::Argument(1) == "--batch" || platform::IsolatedRunRequested(); }

std::string NumberText(float value) {
  char text[32];
  // std::to_chars without a format gives the shortest text that reads back to the same float; 32
  // bytes leave room for any value.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Batch() {
  // When an isolated run is requested, the process does one file's work with RunOneFile.
  if (platform::IsolatedRunRequested()) platform::RunAsIsolated(RunOneFile);
  // Memory runs out with many files and a report: the batch says so and
  // ends, its runs with it, the old report and table untouched.
  try {
    RunBatch();
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
  }
}

}  // namespace zel::app
