// The batch report page, written as the rows come: each row's line of the
// table and its section (the plot and the figures) go at once to two
// temporary files in the report's folder, and Finish puts the page
// together from them. So the batch holds no row's pairs or text once the
// row is written, however many files it has.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/batch.h"

namespace zel::app {

class ReportWriter {
 public:
  // The page is written to `path` by Finish; nothing is created before the
  // first row.
  explicit ReportWriter(std::string path);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // The next row of the table, in order.
  void Add(const BatchRow& row);

  // Writes the page (created or replaced). Returns an empty text, or why
  // the page could not be written.
  std::string Finish();

 private:
  struct Spool {
    int handle = -1;
    std::string pending;  // not yet written to the file
  };
  void Append(Spool& spool, std::string_view text);
  void Flush(Spool& spool);
  bool Copy(Spool& spool, int page);

  std::string path_;
  std::string why_;  // the first failure; nothing more is written after it
  Spool table_, sections_;
  std::size_t files_ = 0, good_ = 0;
};

}  // namespace zel::app
