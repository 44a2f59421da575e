// The batch report: one self-contained page (inline style and SVG, no
// script, nothing fetched) that serves as the record of a batch: which
// program, when, with what command in which folder, which input bytes
// (size and SHA-256 per file), then the table, the replicate summary and a
// section with the plots of each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "runtime/isolate.h"

namespace zel::app {

struct ReportContext {
  std::int64_t written = 0;                // seconds since 1970-01-01 UTC
  std::vector<std::string> arguments;      // the command line as given, program name excluded
  std::string working_folder;
  std::string time_unit, concentration_unit;  // empty when not given
};

// What the summary takes from a row: whether it has an exact area and is
// ok, and its two areas.
struct SummaryFigures {
  bool ok = false;
  std::optional<double> auc_trapezoid;  // none without an exact area
  std::optional<float> area_under;
};

// The page, written as the rows come: each row's section (plots and
// figures) is drawn as soon as its run has ended, and its pairs dropped;
// each row's line of the record and of the table, and its section, go at
// once to three temporary files in the page's folder, and Finish puts the
// page together from them in the replacement of the page. So the batch
// holds no row's pairs once its run is over; it keeps the figures of each
// row for the summary (SummaryFigures).
class ReportWriter {
 public:
  // The page goes to `page`, begun (BeginReplacing) and still open; the
  // temporary files are created with the first row.
  ReportWriter(platform::ReplacedFile& page, ReportContext context);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Draws the row's section (plots and figures) into row.section and drops
  // its pairs: called as soon as the row's run has ended, so that a row
  // waiting for an earlier one holds its drawing, not its pairs. `number`
  // is the row's place in the table, from 1.
  void Draw(BatchRow& row, std::size_t number) const;

  // The next row, in table order (drawn here if it was not drawn yet).
  void Add(BatchRow&& row);

  // Writes the page, dated `written` (seconds since 1970 UTC), and puts it in
  // place. Returns an empty text, or why the page could not be written (the
  // caller then abandons the replacement).
  std::string Finish(std::int64_t written);

 private:
  struct Spool {
    int handle = -1;
    std::string pending;  // not yet written to the file
  };
  void Append(Spool& spool, std::string_view text);
  void Flush(Spool& spool);
  bool Write(std::string_view bytes);
  bool Copy(Spool& spool);

  platform::ReplacedFile& page_;
  ReportContext context_;
  std::string why_;  // the first failure; nothing more is written after it
  Spool record_, table_, sections_;
  std::vector<SummaryFigures> summary_;  // all the summary needs of each row
  std::size_t files_ = 0, good_ = 0;
};

// The UTC date and time in ISO 8601: "2026-12-10T11:20:05Z".
std::string IsoUtc(std::int64_t seconds);

// The command line as one text a POSIX shell would split back into the same
// arguments: arguments with other than plain characters in single quotes.
std::string CommandLineText(const std::vector<std::string>& arguments);

}  // namespace zel::app
