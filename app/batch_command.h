// The batch's command line, as people type it:
//
//   zelvantor --batch [OPTION]... DATAFILE... [-- DATAFILE...]
//
// Options may come anywhere before "--"; every argument after "--" is a data
// file. An option takes its value as the next argument or after "=". Each
// option may be given once, and a value that looks like an option ("--x")
// is refused, so that a forgotten value never swallows the next option.
//   --report FILE.html   the report page, written whole at the end
//   --output FILE        the CSV table goes there instead of standard output
//   --files-from FILE    data-file names, one per line ("-": standard input)
//   --timeout SECONDS    a run not finished by then is ended (default 60)
//   --time-unit TEXT, --conc-unit TEXT   units for the report's headings
//   --lenient, --decimal-comma           how exports are read (app/exact.h)
//   --no-header          the rows only, so that the tables of parts of one
//                        list concatenate into one
// A data file named "-", "/dev/stdin" or "/dev/fd/0" reads the batch's own
// standard input; standard input can be read once per batch only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/exact.h"

namespace zel::app {

inline constexpr double kDefaultTimeoutSeconds = 60.0;
inline constexpr double kShortestTimeout = 0.001;            // a millisecond
inline constexpr double kLongestTimeout = 366.0 * 86400.0;  // a year

struct BatchRequest {
  std::string report;      // empty: no report
  std::string output;      // empty: standard output
  std::string files_from;  // empty: none
  double timeout_seconds = kDefaultTimeoutSeconds;
  std::string time_unit, conc_unit;
  ReadingOptions reading;
  bool header = true;
  std::vector<std::string> files;  // the command line's data files, in order
};

// The request of the arguments after "--batch", or why it is none (a usage
// error, in words). Names from --files-from are not read here.
struct ParsedCommand {
  BatchRequest request;
  std::string error;
};
ParsedCommand ParseBatchArguments(std::span<const std::string_view> arguments);

// The names of a --files-from list: one per line, LF or CR LF, empty lines
// left out.
void AppendListedNames(std::string_view list, std::vector<std::string>& files);

// The name, as the run will open it, names the batch's standard input.
bool IsStandardInputName(std::string_view opened_name);

}  // namespace zel::app
