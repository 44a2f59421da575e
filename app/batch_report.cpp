// The batch report page. It is written as well-formed XML as well as HTML
// (every element closed, attributes quoted), so that strict parsers read it
// too; the same rows give the same bytes on every system apart from the
// record's time, folder and command.
#include "app/batch_report.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/report_plot.h"
#include "app/report_summary.h"
#include "runtime/platform.h"

namespace zel::app {
namespace {

// Placed first in the page's style element, followed by the badge rules and the plot's rules; n,
// f, m, h, nw and st are the classes that Cell, NameHtml and StatusBadge put on elements.
constexpr std::string_view kStyle = R"(
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;margin:0;color:#1d2733;background:#f4f6f9}
main{max-width:1040px;margin:0 auto;padding:24px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:0 0 10px;overflow-wrap:break-word}
p.lead{margin:0 0 16px;color:#556}
table{border-collapse:collapse;background:#fff;width:100%;font-size:13.5px}
th,td{padding:5px 8px;border-bottom:1px solid #e3e7ed;text-align:left;vertical-align:top}
th{background:#e9eef5;font-weight:600}td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.f{overflow-wrap:anywhere;min-width:120px;max-width:260px}.nw{white-space:nowrap}
section.record th{white-space:nowrap}td.m{color:#445;font-size:12.5px}
td.h,code{font-family:ui-monospace,monospace;font-size:12.5px;overflow-wrap:anywhere}
a{color:#1f5fae;text-decoration:none}a:hover{text-decoration:underline}
.st{display:inline-block;padding:1px 7px;border-radius:9px;font-size:12px;font-weight:600;white-space:nowrap}
section{background:#fff;margin:22px 0;padding:16px 18px;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.08)}
section.file{content-visibility:auto;contain-intrinsic-size:auto 640px}
section table{width:auto;margin-top:8px;background:none}section td,section th{border:none;padding:2px 14px 2px 0;background:none}
section th{color:#667;font-weight:500}section.record table.inputs th{color:#1d2733;font-weight:600}
h3{font-size:15px;margin:18px 0 4px}
svg{display:block;width:100%;height:auto;max-width:900px}
.msg,.flags{margin-top:8px;font-size:12.5px}ul.flags{padding-left:18px;color:#7a5300}.msg{font-family:ui-monospace,monospace;white-space:pre-wrap;overflow-wrap:anywhere}
)";

// An absent figure gives empty text, so the cell keeps its place.
std::string Number(const std::optional<float>& value) { return value ? NumberText(*value) : std::string(); }
std::string Exact(const std::optional<double>& value) { return value ? DoubleText(*value) : std::string(); }
std::string ExactArea(const BatchRow& row) { return row.exact ? DoubleText(row.exact->auc_trapezoid) : std::string(); }

// A reading check in words, for the file's section.
std::string FlagInWords(std::string_view flag) {
  // A code ending in ":" is a prefix, and the rest of the flag is a detail appended escaped:
  // "skipped-lines:3" reads "lines before the first pair skipped: 3". Every other code must match
  // the whole flag.
  static constexpr struct {
    std::string_view code, words;
  } kWords[] = {
      {"times-not-ascending", "a time is below the one before it in the file"},
      {"repeated-time", "two or more pairs have the same time"},
      {"decimal-comma", "decimal commas, which the reader took as separators"},
      {"text-ignored", "a line held more than its pair; the rest was ignored"},
      {"too-many-points", "over 2000 pairs: only the exact columns are given"},
      {"legacy-inexact", "the area under the curve differs from the exact trapezoid area by more than 1e-4 of it"},
      {"bom", "a UTF-8 byte-order mark was dropped"},
      {"skipped-lines:", "lines before the first pair skipped: "},
      {"missing-dropped:", "lines with a missing value dropped: "},
  };
  for (const auto& entry : kWords) {
    if (entry.code.back() == ':' && flag.starts_with(entry.code)) {
      return std::string(entry.words) + Escape(flag.substr(entry.code.size()));
    }
    if (flag == entry.code) return std::string(entry.words);
  }
  // Flags starting with "line " are shown as read failures, with the escaped flag as the place.
  if (flag.starts_with("line ")) return "could not be read at " + Escape(flag);
  // An unknown flag gets no words; the section still shows its code.
  return "";
}

// Joined with "; " for the table's flags cell, each flag escaped; the CSV joins with ";" alone.
std::string FlagCodes(const BatchRow& row) {
  std::string codes;
  for (const std::string& flag : row.flags) {
    if (!codes.empty()) codes += "; ";
    codes += Escape(flag);
  }
  return codes;
}

// A file name that wraps after a path separator: each part up to and
// including its separator is kept on one line (a part too long for any
// line may still break), and a break may come after each separator.
std::string NameHtml(std::string_view name) {
  constexpr std::size_t kLongestUnbroken = 40;
  std::string html;
  while (!name.empty()) {
    // With no separator left, find gives npos, so min picks size() - 1 and the part is the whole
    // rest. For example, "data/run1/x.csv" splits into "data/", "run1/" and "x.csv".
    const std::size_t end = std::min(name.find_first_of("/\\"), name.size() - 1) + 1;
    const std::string_view part = name.substr(0, end);
    name.remove_prefix(end);
    // Parts of up to 40 characters are held together in a nowrap span; a longer part is left bare
    // so the browser may break it anywhere.
    if (part.size() <= kLongestUnbroken) {
      html += "<span class=\"nw\">";
      html += Escape(part);
      html += "</span>";
    } else {
      html += Escape(part);
    }
    // A break opportunity between parts, never after the last one.
    if (!name.empty()) html += "<wbr/>";
  }
  return html;
}

// An empty unit adds nothing to a heading, not even empty parentheses.
std::string Unit(const std::string& unit) { return unit.empty() ? "" : " (" + Escape(unit) + ")"; }

// The units in headings, each given alone or with the other: times in the
// time unit, concentrations in the concentration unit, areas in both.
struct Headings {
  std::string time, concentration, area;
};

Headings UnitHeadings(const ReportContext& context) {
  // Areas get a unit only when both units are given: "mg/L" and "h" give " (mg/L·h)", with the
  // middle dot written as a numeric entity.
  Headings h{Unit(context.time_unit), Unit(context.concentration_unit), ""};
  if (!context.time_unit.empty() && !context.concentration_unit.empty()) {
    h.area = " (" + Escape(context.concentration_unit) + "&#183;" + Escape(context.time_unit) + ")";
  }
  return h;
}

// "yes" or "no" once the run got far enough to know; empty before.
std::string T0Added(const BatchRow& row) {
  // Without area_under the run stopped before the t=0 point was settled, so the cell stays empty
  // rather than saying no.
  if (!row.area_under) return "";
  return row.t0_point_added ? "yes" : "no";
}

// The badge colours, by the status words the badges carry.
std::string StatusStyles() {
  std::string styles;
  for (const RowStatusEntry& entry : kRowStatuses) {
    // The class is the status word, the same word StatusBadge puts in its class attribute, so each
    // badge finds its colours.
    styles += ".st." + std::string(entry.word) + '{' + std::string(entry.style) + "}\n";
  }
  return styles;
}

std::string StatusBadge(const BatchRow& row) {
  const std::string word(StatusWord(row.status));
  return "<span class=\"st " + word + "\">" + word + "</span>";
}

std::string Cell(std::string_view kind, const std::string& html) {
  // An empty kind gives a plain cell with no class attribute.
  std::string cell = kind.empty() ? "<td>" : "<td class=\"" + std::string(kind) + "\">";
  return cell + html + "</td>";
}

// ---- the record: program, time, command, folder, and the input bytes.
std::string RecordHead(const ReportContext& context) {
  // Finish writes this once; the spooled record rows follow it, and kRecordEnd closes them.
  std::string html = "<section class=\"record\" id=\"record\"><h2>Record of this run</h2><table>";
  html += "<tr><th>program</th><td>zelvantor " ZEL_VERSION "</td></tr>";
  html += "<tr><th>written (UTC)</th><td><time>" + IsoUtc(context.written) + "</time></td></tr>";
  // The shell-style quoted command is escaped as a whole, so its quotes survive as entities.
  html += "<tr><th>command</th><td><code class=\"cmd\">" + Escape(CommandLineText(context.arguments)) + "</code></td></tr>";
  html += "<tr><th>working folder</th><td><code class=\"cwd\">" + Escape(context.working_folder) + "</code></td></tr>";
  return html + "</table><h3>Input files as read</h3><table class=\"inputs\"><thead><tr><th>#</th><th>file</th>"
                "<th>bytes</th><th>SHA-256</th></tr></thead><tbody>";
}

std::string RecordRow(const BatchRow& row, std::size_t number) {
  std::string html = "<tr>" + Cell("n", std::to_string(number)) + Cell("f", NameHtml(row.file));
  // A run that read nothing has no byte count, and shows "not read" in place of the digest.
  html += Cell("n", row.bytes ? std::to_string(*row.bytes) : "");
  return html + Cell("h", row.bytes ? row.sha256 : "not read") + "</tr>";
}

constexpr std::string_view kRecordEnd = "</tbody></table></section>\n";

// ---- the table of rows.
std::string TableHead(const Headings& units) {
  // The column order must match the cells of TableRow; the unit suffixes come from UnitHeadings.
  return "<table class=\"rows\"><thead><tr><th>#</th><th>file</th><th>pairs</th><th>area under" + units.area +
         "</th><th>last time" + units.time + "</th><th>t=0 added</th><th>area above" + units.area +
         "</th><th>exact area" + units.area + "</th><th>status</th><th>flags</th><th>message</th></tr></thead><tbody>\n";
}

std::string TableRow(const BatchRow& row, std::size_t number) {
  std::string html = "<tr>" + Cell("n", std::to_string(number));
  // Links to the file's section, whose id FileSection builds from the same number.
  html += Cell("f", "<a href=\"#f" + std::to_string(number) + "\">" + NameHtml(row.file) + "</a>");
  html += Cell("n", row.pairs ? std::to_string(*row.pairs) : "") + Cell("n", Number(row.area_under));
  html += Cell("n", Number(row.last_time)) + Cell("", T0Added(row)) + Cell("n", Number(row.area_above));
  html += Cell("n", ExactArea(row)) + Cell("", StatusBadge(row)) + Cell("m", FlagCodes(row));
  return html + Cell("m", Escape(row.message)) + "</tr>\n";
}

constexpr std::string_view kTableEnd = "</tbody></table>\n";

// ---- the replicate summary.
struct Group {
  std::string_view name;
  // Captureless lambdas convert to these plain function pointers, which lets the tables below be
  // constexpr.
  bool (*member)(const SummaryFigures&);
};

struct Quantity {
  std::string_view name;
  std::optional<double> (*value)(const SummaryFigures&);
};

std::string SpreadRow(std::string_view group, std::string_view quantity, const Spread& s) {
  auto figure = [](const std::optional<double>& v) { return v ? Figure(*v) : std::string(); };
  std::string html = "<tr><td>" + std::string(group) + "</td><td>" + std::string(quantity) + "</td>";
  html += Cell("n", std::to_string(s.n));
  // With no values, five empty cells keep the eight columns aligned, and the mean, minimum and
  // maximum are not read.
  if (s.n == 0) return html + "<td class=\"n\"></td><td class=\"n\"></td><td class=\"n\"></td><td class=\"n\"></td><td class=\"n\"></td></tr>";
  html += Cell("n", Figure(s.mean)) + Cell("n", figure(s.sd)) + Cell("n", figure(s.rsd_percent));
  return html + Cell("n", Figure(s.min)) + Cell("n", Figure(s.max)) + "</tr>";
}

// Two groups times two quantities give four rows. A row lacking a quantity is skipped, so n counts
// values, not rows: an ok row without an exact area adds only to area_under.
std::string SummaryTable(const std::vector<SummaryFigures>& rows, const Headings& units) {
  static constexpr Group kGroups[] = {
      {"rows with an exact area", [](const SummaryFigures& r) { return r.auc_trapezoid.has_value(); }},
      {"ok rows", [](const SummaryFigures& r) { return r.ok; }},
  };
  static constexpr Quantity kQuantities[] = {
      {"auc_trapezoid", [](const SummaryFigures& r) { return r.auc_trapezoid; }},
      {"area_under",
       [](const SummaryFigures& r) { return r.area_under ? std::optional<double>(*r.area_under) : std::nullopt; }},
  };
  std::string html = "<h3>Summary</h3><table class=\"summary\"><thead><tr><th>rows</th><th>quantity" + units.area +
                     "</th><th>n</th><th>mean</th><th>SD</th><th>RSD %</th><th>min</th><th>max</th></tr></thead><tbody>";
  for (const Group& group : kGroups) {
    for (const Quantity& quantity : kQuantities) {
      std::vector<double> values;
      for (const SummaryFigures& row : rows) {
        if (!group.member(row)) continue;
        if (const std::optional<double> v = quantity.value(row)) values.push_back(*v);
      }
      html += SpreadRow(group.name, quantity.name, SpreadOf(values));
    }
  }
  return html + "</tbody></table>\n";
}

// ---- one section per file.
std::string FileSection(const BatchRow& row, std::size_t number, const ReportContext& context,
                        const Headings& units) {
  const std::string n = std::to_string(number);
  // The id "fN" is the target of the link in TableRow.
  std::string html = "<section class=\"file\" id=\"f" + n + "\"><h2>" + n + ". " + NameHtml(row.file) + "</h2>";
  // PlotHtml gets the row while it still has its pairs; Draw drops them only after the section is
  // built.
  html += PlotHtml(row, number, {context.time_unit, context.concentration_unit});
  html += "<table><tr><th>pairs</th><td>" + (row.pairs ? std::to_string(*row.pairs) : std::string()) +
          "</td><th>area under the curve" + units.area + "</th><td>" + Number(row.area_under) + "</td><th>last time" +
          units.time + "</th><td>" + Number(row.last_time) + "</td></tr>";
  html += "<tr><th>status</th><td>" + StatusBadge(row) + "</td><th>area above the curve" + units.area + "</th><td>" +
          Number(row.area_above) + "</td><th>t=0 point added</th><td>" + T0Added(row) + "</td></tr>";
  if (row.exact) {
    const ExactResult& e = *row.exact;
    // cmax and tmax always carry " at " between them, but clast and tlast get it only when clast
    // exists.
    html += "<tr><th>exact area (trapezoids)" + units.area + "</th><td>" + DoubleText(e.auc_trapezoid) +
            "</td><th>cmax" + units.concentration + " at tmax" + units.time + "</th><td>" + Exact(e.cmax) + " at " +
            Exact(e.tmax) + "</td><th>clast" + units.concentration + " at tlast" + units.time + "</th><td>" +
            Exact(e.clast) + (e.clast ? " at " : "") + Exact(e.tlast) + "</td></tr>";
  }
  html += "</table>";
  if (!row.flags.empty()) {
    html += "<ul class=\"flags\">";
    for (const std::string& flag : row.flags) {
      html += "<li><code>" + Escape(flag) + "</code> " + FlagInWords(flag) + "</li>";
    }
    html += "</ul>";
  }
  if (!row.message.empty()) html += "<div class=\"msg\">" + Escape(row.message) + "</div>";
  return html + "</section>\n";
}

// Spools are written in pieces of about this size.
constexpr std::size_t kSpoolPiece = 64 * 1024;

}  // namespace

std::string IsoUtc(std::int64_t seconds) {
  // Days to a civil date: eras of 400 years of 146097 days from 0000-03-01.
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // C++ division truncates toward zero, so a negative time leaves a negative remainder; this step
  // moves it into the day before. For example, -1 s gives days -1 and rest 86399, that is
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Shifts the day count so that day 0 is the start of the era counting above; each year starts in
  // March, which puts the leap day at its end.
  days += 719468;
  // Floor division by the era length, which holds for negative days as well.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Removes the leap days of the 4-, 100- and 400-year rules before dividing by 365, giving the
  // year within the era, from 0 to 399.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months are counted from March as 0; their lengths repeat in a 153-day pattern of five months,
  // so this maps a day of the year to its month.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  // Shifted months 0 to 9 are March to December, and 10 and 11 are January and February.
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February belong to the next calendar year, since the shifted year begins in March.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2);
  auto two = [](std::int64_t v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  return std::to_string(year) + "-" + two(month) + "-" + two(day) + "T" + two(rest / 3600) + ":" +
         two(rest / 60 % 60) + ":" + two(rest % 60) + "Z";
}

// Quoted the way a POSIX shell reads it back: arguments made only of the listed characters go
// bare, all others go in single quotes with each ' written as '\''. For example it's becomes
// 'it'\''s', and an empty argument becomes ''.
std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string text = "zelvantor";
  for (const std::string& argument : arguments) {
    text += ' ';
    const bool plain = !argument.empty() && argument.find_first_not_of(
                                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                 "0123456789_-./=:,+@%") == std::string::npos;
    if (plain) {
      text += argument;
      continue;
    }
    text += '\'';
    for (char ch : argument) text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    text += '\'';
  }
  return text;
}

ReportWriter::ReportWriter(platform::ReplacedFile& page, ReportContext context)
    : page_(page), context_(std::move(context)) {}

// Closes whichever spools were opened, whether or not Finish ran.
ReportWriter::~ReportWriter() {
  for (Spool* spool : {&record_, &table_, &sections_}) {
    if (spool->handle >= 0) platform::Close(spool->handle);
  }
}

// Changes only the row, so it is const. The batch calls it early so that held rows lose their
// pairs, and Add calls it for rows that arrive undrawn.
void ReportWriter::Draw(BatchRow& row, std::size_t number) const {
  row.section = FileSection(row, number, context_, UnitHeadings(context_));
  DropPairs(row);
}

void ReportWriter::Add(BatchRow&& row) {
  // Rows reach Add in argument order through InOrder, so this number equals the index + 1 that
  // RunBatch gave Draw.
  const std::size_t number = ++files_;
  good_ += IsGood(row.status);
  if (row.section.empty()) Draw(row, number);
  Append(record_, RecordRow(row, number));
  Append(table_, TableRow(row, number));
  Append(sections_, row.section);
  // Only the figures the summary needs are kept; the row itself is dropped once its text is
  // spooled.
  summary_.push_back({row.status == RowStatus::kOk,
                      row.exact ? std::optional<double>(row.exact->auc_trapezoid) : std::nullopt, row.area_under});
}

void ReportWriter::Append(Spool& spool, std::string_view text) {
  // After the first failure nothing more is spooled, and why_ keeps the reason for Finish.
  if (!why_.empty()) return;
  if (spool.handle < 0) {
    // Opened with the first row: no process started before then inherits
    // the handle.
    spool.handle = platform::CreateTemporaryNear(page_.path, why_);
    if (spool.handle < 0) return;
  }
  // Text is buffered and written in pieces of at least kSpoolPiece bytes; whatever is left waits
  // for Finish.
  spool.pending += text;
  if (spool.pending.size() >= kSpoolPiece) Flush(spool);
}

void ReportWriter::Flush(Spool& spool) {
  if (!why_.empty() || spool.pending.empty()) return;
  if (!platform::WriteAll(spool.handle, spool.pending)) why_ = "cannot write a temporary file in the report's folder";
  // Cleared even when the write failed, so a failing spool stops growing.
  spool.pending.clear();
}

std::string ReportWriter::Finish(std::int64_t written) {
  // The buffered remainders go out first, so every spool is complete before it is read back.
  for (Spool* spool : {&record_, &table_, &sections_}) Flush(*spool);
  if (!why_.empty()) return why_;
  // The time is set only now, so the record shows when the page was written.
  context_.written = written;
  const Headings units = UnitHeadings(context_);
  std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>"
                     "<title>Zelvantor batch report</title><style>";
  head += kStyle;
  head += StatusStyles();
  head += kPlotStyle;
  head += "</style></head><body><main><h1>Zelvantor batch report</h1><p class=\"lead\">" + std::to_string(files_) +
          (files_ == 1 ? " data file, " : " data files, ") + std::to_string(good_) +
          " with areas (ok or warning).</p>\n";
  // The page is built in order: head and record head, record rows, record end and table head,
  // table rows, table end and summary, file sections, closing tags. The && chain stops at the
  // first failed step, whose reason is in why_.
  const bool complete = Write(head + RecordHead(context_)) && Copy(record_) &&
                        Write(std::string(kRecordEnd) + TableHead(units)) && Copy(table_) &&
                        Write(std::string(kTableEnd) + SummaryTable(summary_, units)) && Copy(sections_) &&
                        Write("</main></body></html>\n");
  if (!complete) return why_;
  // The old page is replaced only after every part has been written.
  return platform::FinishReplacing(page_);
}

bool ReportWriter::Write(std::string_view bytes) {
  // why_ is overwritten on each call, and an empty reason means success.
  why_ = platform::AppendToReplacement(page_, bytes);
  return why_.empty();
}

// Appends what the spool holds to the page.
bool ReportWriter::Copy(Spool& spool) {
  // A spool that was never opened, because no row came, adds nothing.
  if (spool.handle < 0) return true;
  // The spool's handle stands at the end of what was written, so reading starts again from the
  // beginning.
  if (!platform::Rewind(spool.handle)) {
    why_ = "cannot read back a temporary file";
    return false;
  }
  std::string buffer(kSpoolPiece, '\0');
  for (;;) {
    const long n = platform::Read(spool.handle, buffer.data(), buffer.size());
    // A read of 0 bytes is the end of the spool.
    if (n == 0) return true;
    if (n < 0) {
      why_ = "cannot read back a temporary file";
      return false;
    }
    // Only the bytes actually read are appended; a failed append stops the copy with why_ set.
    if (!Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
  }
}

}  // namespace zel::app
