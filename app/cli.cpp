/*
 * Answers the two informational options: when the command line is exactly one argument and that
 * argument is --help or --version, the matching text is written to standard output and the
 * function reports that it answered; in every other case it returns false and writes nothing.
 */
#include "app/cli.h"

#include <string_view>

#include "runtime/platform.h"

namespace zel::app {
namespace {

// The version number is joined to the text at compile time, so ZEL_VERSION has to expand to a
// string literal.
constexpr std::string_view kVersion = "zelvantor " ZEL_VERSION "\n";

// The doubled backslash in the scripted-use example prints as a single backslash, so the shown
// printf command can be copied as written.
constexpr std::string_view kUsage =
    "Usage: zelvantor [FILE]\n"
    "       zelvantor --batch [OPTION]... [--] DATAFILE...\n"
    "       zelvantor --help | --version\n"
    "\n"
    "Integrates a measured concentration profile c(t), such as a chromatography\n"
    "peak, and reports the area under the curve, the last time and the area\n"
    "above the curve.\n"
    "\n"
    "The program asks for the name of the data file; an empty reply takes FILE.\n"
    "After the results it pauses: an empty line ends the run, and a line of two\n"
    "or more characters is first run as a shell command.\n"
    "\n"
    "The data file holds number pairs, time first: one value per line\n"
    "(t1, c1, t2, c2, ...) or two columns, one pair per line; at most 2000 pairs.\n"
    "\n"
    "Scripted use: printf 'data.dat\\n\\n' | zelvantor\n"
    "Many files at once: zelvantor --batch *.dat > areas.csv writes one CSV row\n"
    "per file, without dialogue. Batch options (anywhere before --):\n"
    "  --report FILE.html    also write a page with a plot of each profile\n"
    "  --output FILE.csv     write the table there instead of standard output\n"
    "  --files-from FILE     read data-file names from FILE, one a line (- = stdin)\n"
    "  --timeout SECONDS     end a file not finished by then (default 60)\n"
    "  --time-unit TEXT, --conc-unit TEXT   label the report's axes\n"
    "  --lenient             skip headers, a byte-order mark, missing values\n"
    "  --decimal-comma       read 0,35 as 0.35\n"
    "  --no-header           leave out the table's header row\n"
    "A data file named - reads standard input.\n"
    "\n"
    "Exit status: 0 after a normal run, 1 after a run-time error report on\n"
    "standard error, 2 after a stop that follows an error. A batch: 0 when every\n"
    "row is ok or warning, 1 otherwise, 2 for a usage error.\n"
    "\n"
    "The manual: man zelvantor\n";

}  // namespace

bool AnswerInformationalOption(int argc, const char* const* argv) {
  // Only a lone argument counts: "zelvantor --help x" or "--batch --help" returns false.
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  // Any other single argument, such as "data.dat", gives an empty text, so the caller goes on to
  // treat it as FILE.
  const std::string_view text = option == "--help" ? kUsage : option == "--version" ? kVersion : "";
  if (text.empty()) return false;
  // A text that cannot be written is no answer: exit status 1, as for the run.
  if (!platform::WriteAll(platform::kStdout, text)) platform::Exit(ExitStatus::kRuntimeError);
  return true;
}

}  // namespace zel::app
