// Message records: the header record and its width, wrapping at blanks,
// hard breaks of long words, explicit "%/" breaks, display names, the
// traceback columns, and the bytes the console shows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "errors/internal.h"
#include "runtime/platform.h"
#include "tests/support/child_run.h"
#include "tests/support/seams.h"
#include "runtime/test_seam.h"

namespace zel::errors {
namespace {

using Records = std::vector<std::string>;
using internal::ShowRecords;

// The records are built from the shared ServiceState, so each test resets it first.
class ErrorRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetService(); }
};

// Pushes routines above "USER" (the first called by user code, each other
// by the one below it) and gives the one on top a type, code and text.
void Post(const std::vector<std::string>& routines, std::int32_t type, std::int32_t code, std::string_view text) {
  // Post writes type, code and text straight into the top level rather than through E1MES, so a
  // test can lay out any text, even one without the '.  ' lead, and no store is consumed.
  ServiceState& state = State();
  for (const std::string& routine : routines) E1PSH(routine);
  // state.level is the top after the pushes, so only the last routine gets a type and code; the
  // levels below keep 0, as the traceback rows show.
  state.levtyp[state.level] = type;
  state.levcod[state.level] = code;
  internal::SetPendingText(state, text);
}

// The texts E1MES composes in the message tests, reused so both suites lay out the same messages.
const std::string kRoundoff =
    ".  Roundoff error has been detected.  The requested tolerances, ERRABS = .000000E+00 and ERRREL = "
    "1.000000E-04, cannot be reached.";
const std::string kMaxsub = ".  The maximum number of subintervals MAXSUB = 0.  It must be at least 1.";

// The header ' *** WARNING  ERROR 2 from QDAGS' is 32 characters and a record ends by 78, leaving
// 46 for text: '.  Roundoff error has been detected.  The' is 40, and the next word would pass 46.
// Continuations start with a 14-character lead and carry up to 64; the first record is empty.
TEST_F(ErrorRecordsTest, WarningWrappedOverThreeRecords) {
  Post({"QDAGS "}, 3, 2, kRoundoff);
  EXPECT_EQ(ShowRecords(State()), (Records{
                                      "",
                                      " *** WARNING  ERROR 2 from QDAGS.  Roundoff error has been detected.  The",
                                      " ***          requested tolerances, ERRABS = .000000E+00 and ERRREL = ",
                                      " ***          1.000000E-04, cannot be reached.",
                                  }));
}

// With two routines above USER the traceback lists every level from the top down, USER last, and
// only the top has a type and code.
TEST_F(ErrorRecordsTest, TerminalErrorWithThreeLevelTraceback) {
  Post({"QDAGS ", "Q2AGS "}, 5, 1, kMaxsub);
  EXPECT_EQ(ShowRecords(State()), (Records{
                                      "",
                                      " *** TERMINAL ERROR 1 from Q2AGS.  The maximum number of subintervals MAXSUB",
                                      " ***          = 0.  It must be at least 1.",
                                      "     Here is a traceback of subprogram calls in reverse order:",
                                      "     Routine name                    Error type  Error code",
                                      "     ------------                    ----------  ----------",
                                      "     Q2AGS                                5           1    (Called internally)",
                                      "     QDAGS                                0           0",
                                      "     USER                                 0           0",
                                  }));
}

// The traceback's title is 62 characters and both headings 59; a row with its suffix reaches 78,
// the record width.
TEST_F(ErrorRecordsTest, TracebackColumns) {
  Post({"QDAGS ", "Q2AGS "}, 5, 1, kMaxsub);
  Records records = ShowRecords(State());
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[3].size(), 62u);
  EXPECT_EQ(records[4].size(), 59u);
  EXPECT_EQ(records[5].size(), 59u);
  // 1-based columns: the type's last digit in 43, the code's in 55, the
  // suffix in 60 to 78.
  EXPECT_EQ(records[6][42], '5');
  EXPECT_EQ(records[6][54], '1');
  EXPECT_EQ(records[6].substr(59), "(Called internally)");
  EXPECT_EQ(records[6].size(), 78u);
}

// The header prints the whole code, but in the table a number too wide for its six columns becomes
// six asterisks.
TEST_F(ErrorRecordsTest, TracebackNumbersWiderThanTheirColumns) {
  Post({"QDAGS ", "Q2AGS "}, 5, -2147483647, ".  Text.");
  Records records = ShowRecords(State());
  EXPECT_EQ(records[1], " *** TERMINAL ERROR -2147483647 from Q2AGS.  Text.");
  EXPECT_EQ(records[5], "     Q2AGS                                5      ******    (Called internally)");
}

// levusr[2] belongs to QDAGS: with it set, the routine QDAGS called loses '(Called internally)',
// while QCORE keeps it because the switch of Q2AGS is off. Four routines give nine records: blank,
// header, three headings and four rows.
TEST_F(ErrorRecordsTest, CalledInternallyFollowsTheCallersSwitch) {
  Post({"QDAGS ", "Q2AGS ", "QCORE "}, 3, 4, ".  Text.");
  State().levusr[2] = true;  // QDAGS switched user code on: Q2AGS counts as called by the user
  Records records = ShowRecords(State());
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[5], "     QCORE                                3           4    (Called internally)");
  EXPECT_EQ(records[6], "     Q2AGS                                0           0");
  EXPECT_EQ(records[7], "     QDAGS                                0           0");
  EXPECT_EQ(records[8], "     USER                                 0           0");
}

// With one routine above USER only the blank record and the header come out, whatever the type,
// since '.  Text.' fits one record.
TEST_F(ErrorRecordsTest, NoTracebackWithOneRoutineAboveUser) {
  for (std::int32_t type : {3, 4, 5, 7}) {
    SCOPED_TRACE(type);
    ResetService();
    Post({"QDAGS "}, type, 1, ".  Text.");
    EXPECT_EQ(ShowRecords(State()).size(), 2u);
  }
}

// An empty text gives no records at all, not even the blank one, though the type is terminal and
// there is a traceback to show.
TEST_F(ErrorRecordsTest, NothingPendingPrintsNothing) {
  Post({"QDAGS ", "Q2AGS "}, 5, 1, "");
  EXPECT_TRUE(ShowRecords(State()).empty());
}

struct LayoutCase {
  const char* name;
  std::string routine;
  std::string text;
  Records expected;  // without the empty record
};

// Each row posts type 4, so the header is ' *** FATAL    ERROR 1 from ' plus the display name, 32
// characters for QDAGS, leaving 46 for text. The long word is cut as 64 + 64 + 22 = 150 letters
// after the first record keeps '. '; without any blank the first record takes 46 letters and the
// next the remaining 54.
TEST_F(ErrorRecordsTest, Layouts) {
  const std::string a64(64, 'a');
  const std::vector<LayoutCase> cases = {
      {"fits the first record exactly: no trailing blank added", "QDAGS ",
       ".  " + std::string(43, 'x'),
       {" *** FATAL    ERROR 1 from QDAGS.  " + std::string(43, 'x')}},
      {"a long word after the leading blanks", "QDAGS ", ".  " + std::string(150, 'a'),
       {" *** FATAL    ERROR 1 from QDAGS. ", " ***          " + a64, " ***          " + a64,
        " ***          " + std::string(22, 'a')}},
      {"first record broken hard where the text has no blank", "QDAGS ", std::string(100, 'z'),
       {" *** FATAL    ERROR 1 from QDAGS" + std::string(46, 'z'), " ***          " + std::string(54, 'z')}},
      {"second blank after a period skipped at a continuation", "QDAGS ",
       ".  " + std::string(42, 'a') + " " + std::string(62, 'b') + ".  " + "end",
       {" *** FATAL    ERROR 1 from QDAGS.  " + std::string(42, 'a'),
        " ***          " + std::string(62, 'b') + ". ", " ***          end"}},
      {"hard break after a skipped blank takes 63", "QDAGS ",
       ".  " + std::string(42, 'a') + " " + std::string(63, 'b') + "  " + std::string(70, 'c'),
       {" *** FATAL    ERROR 1 from QDAGS.  " + std::string(42, 'a'),
        " ***          " + std::string(63, 'b') + " ", " ***          " + std::string(63, 'c'),
        " ***          " + std::string(7, 'c')}},
      {"explicit break in the first record keeps the blanks after it", "QDAGS ",
       ".  First part.%/  Second part.",
       {" *** FATAL    ERROR 1 from QDAGS.  First part.", " ***            Second part."}},
      {"explicit break in a continuation record", "QDAGS ",
       ".  " + std::string(42, 'a') + " one two%/ three",
       {" *** FATAL    ERROR 1 from QDAGS.  " + std::string(42, 'a'), " ***          one two",
        " ***           three"}},
      {"explicit break at the very end", "QDAGS ", ".  Done.%/", {" *** FATAL    ERROR 1 from QDAGS.  Done."}},
      {"two breaks in a row give an empty record", "QDAGS ", ".  A%/%/B",
       {" *** FATAL    ERROR 1 from QDAGS.  A", " ***          ", " ***          B"}},
      {"a mark anywhere keeps the first continuation's leading blank", "QDAGS ",
       ".  " + std::string(42, 'a') + "  tail%/x",
       {" *** FATAL    ERROR 1 from QDAGS.  " + std::string(42, 'a'), " ***           tail",
        " ***          x"}},
      {"a mark beyond the first record's width", "QDAGS ",
       ".  " + std::string(50, 'a') + "%/b",
       {" *** FATAL    ERROR 1 from QDAGS. ", " ***          " + std::string(50, 'a'), " ***          b"}},
      {"lowercase first letter before an uppercase one is raised", "xFIT", ".  Text.",
       {" *** FATAL    ERROR 1 from XFIT.  Text."}},
      {"all lowercase stays", "xfit", ".  Text.", {" *** FATAL    ERROR 1 from xfit.  Text."}},
      {"the header name ends at its first blank", "MY ROUTINE", ".  Text.",
       {" *** FATAL    ERROR 1 from MY.  Text."}},
      {"a longer name narrows the first record", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
       ".  " + std::string(40, 'y'),
       {" *** FATAL    ERROR 1 from ABCDEFGHIJKLMNOPQRSTUVWXYZ012345. ", " ***          " + std::string(40, 'y')}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetService();
    // Post gets a single routine, so no row has a traceback. With the 32-character name the header
    // is 27 + 32 = 59 characters, leaving 19 columns: too few for 40 letters, so only '. ' stays
    // in the first record.
    Post({c.routine}, 4, 1, c.text);
    Records expected = c.expected;
    expected.insert(expected.begin(), "");
    EXPECT_EQ(ShowRecords(State()), expected);
  }
}

// The traceback prints the stored name in full, blanks included, but still raises the first letter
// of xFIT.
TEST_F(ErrorRecordsTest, DisplayNameRuleInTheTraceback) {
  Post({"QDAGS ", "xFIT", "MY ROUTINE"}, 3, 1, ".  Text.");
  Records records = ShowRecords(State());
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[5], "     MY ROUTINE                           3           1    (Called internally)");
  EXPECT_EQ(records[6], "     XFIT                                 0           0    (Called internally)");
}

// Type 0 shows as UNKNOWN, as when E1MES rejects a type on a fresh level.
TEST_F(ErrorRecordsTest, UnknownTypeWord) {
  Post({"QDAGS "}, 0, 0, ".  Error from E1MES.  Illegal error type specified.");
  EXPECT_EQ(ShowRecords(State())[1].substr(0, 32), " *** UNKNOWN  ERROR 0 from QDAGS");
}

// Whatever the text, the records carry every character of it except the
// breaks' marks and skipped blanks, and keep to their widths.
TEST_F(ErrorRecordsTest, WrappingLosesNoCharacter) {
  // The alphabet's blanks, periods, '%' and '/' make sentence ends, skipped blanks and break marks
  // likely at any position; the fixed seed repeats the same 2000 texts.
  std::mt19937 random(12345);
  const std::string alphabet = "ab  .%/";
  for (int round = 0; round < 2000; ++round) {
    std::string text = ".  ";
    std::size_t length = random() % 400;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(text);
    ResetService();
    Post({"QDAGS "}, 3, 2, text);
    Records records = ShowRecords(State());
    ASSERT_GE(records.size(), 2u);
    const std::string head = " *** WARNING  ERROR 2 from QDAGS";
    ASSERT_EQ(records[1].substr(0, head.size()), head);
    // 46 and 64 are the text widths of the header and continuation records, as in the layouts
    // above.
    EXPECT_LE(records[1].size() - head.size(), 46u);
    std::string joined = records[1].substr(head.size());
    for (std::size_t i = 2; i < records.size(); ++i) {
      ASSERT_EQ(records[i].substr(0, 14), " ***          ");
      EXPECT_LE(records[i].size() - 14, 64u);
      joined += records[i].substr(14);
    }
    // Blanks, '%' and '/' are removed from both sides before comparing, since breaks drop marks
    // and blanks while a lone '%' or '/' is kept; what remains must match in order.
    std::string expected;
    for (char c : text) {
      if (c != ' ' && c != '%' && c != '/') expected += c;
    }
    std::string got;
    for (char c : joined) {
      if (c != ' ' && c != '%' && c != '/') got += c;
    }
    EXPECT_EQ(got, expected);
  }
}

// The console writes each record without its first character and ends it with CR LF; the line from
// WriteRecord is ended before the empty record opens the message.
TEST_F(ErrorRecordsTest, ConsoleBytesAfterAnOpenLine) {
  test::ChildRun run = test::RunInChild([] {
    internal::WriteRecord(6, " Area");
    Post({"QDAGS "}, 3, 2, kRoundoff);
    E1SHOW();
    E1SHOW();  // nothing pending any more
  });
  EXPECT_EQ(run.out,
            "Area\r\n"
            "\r\n"
            "*** WARNING  ERROR 2 from QDAGS.  Roundoff error has been detected.  The\r\n"
            "***          requested tolerances, ERRABS = .000000E+00 and ERRREL = \r\n"
            "***          1.000000E-04, cannot be reached.\r\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(ErrorRecordsTest, PrintingEmptiesTextAndStore) {
  test::ChildRun run = test::RunInChild([] {
    E1PRMI(1, 3);
    Post({"QDAGS "}, 3, 2, ".  Text.");
    E1SHOW();
    // Status 7 reports that E1SHOW left no text and an empty store, since the parent sees only the
    // status.
    platform::ExitWithCode(State().txtlen == 0 && State().parlen == 1 ? 7 : 8);
  });
  EXPECT_EQ(run.status, 7);
}

TEST_F(ErrorRecordsTest, RecordsGoToTheErrorMessageUnit) {
  test::ChildRun run = test::RunInChild([] {
    // Records go to the unit UMACH was given; with this unit the write fails, so standard output
    // stays empty, the failure is reported on standard error and the child exits with status 1.
    std::int32_t unit = 40000;  // outside the unit range: the write itself fails
    UMACH(-3, unit);
    Post({"QDAGS "}, 3, 2, ".  Text.");
    E1SHOW();
  });
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("6314"), std::string::npos);
  EXPECT_EQ(run.status, 1);
}

// The batch shows a message on one line: joining the records laid out for
// it gives back the header words and the text, whatever the breaks.
std::string Joined(const Records& records, std::string_view line_end) {
  // Each record gets the line end, so MessageOnOneLine sees the records as console lines and must
  // recover the one-line text from them.
  std::string text;
  for (const std::string& record : records) text += record + std::string(line_end);
  return MessageOnOneLine(text);
}

// Joining drops the empty first record and the ' ***' leads, restores one blank where a record
// broke at a blank and none where a word was cut.
TEST_F(ErrorRecordsTest, JoiningTheLaidOutRecordsGivesBackTheMessage) {
  struct Case {
    std::vector<std::string> routines;
    std::int32_t type, code;
    std::string text, message;
  };
  const Case cases[] = {
      // Sentence ends of two blanks inside records, one at a record break.
      {{"QDAGS "}, 3, 2, kRoundoff, "WARNING  ERROR 2 from QDAGS" + kRoundoff},
      // A traceback follows: its records are joined with one blank.
      {{"QDAGS ", "Q2AGS "}, 5, 1, kMaxsub,
       "TERMINAL ERROR 1 from Q2AGS" + kMaxsub + " Here is a traceback of subprogram calls in reverse order:"},
      // A word longer than a record is cut, and joined back without a blank.
      {{"QDAGS "}, 4, 5, ".  " + std::string(150, 'x') + " end.", "FATAL    ERROR 5 from QDAGS.  " + std::string(150, 'x') + " end."},
  };
  for (const Case& c : cases) {
    ResetService();
    Post(c.routines, c.type, c.code, c.text);
    Records records = ShowRecords(State());
    // Four records are the blank, the two message records and the traceback's title line.
    if (c.routines.size() > 1) records.resize(4);  // the traceback's table: left out
    EXPECT_EQ(Joined(records, "\r\n"), c.message) << c.text;
  }
}

TEST_F(ErrorRecordsTest, JoiningRestoresTextsOfSingleBlanks) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::string text = ".";
    const int words = 1 + static_cast<int>(random() % 60);
    // Words up to nearly a record long; the text within the service's store.
    for (int w = 0; w < words && text.size() < 900; ++w) {
      // Every ninth word may be 60 letters, close to the 64 of a continuation; the rest are at
      // most 14.
      const std::size_t length = 1 + random() % (w % 9 == 8 ? 60 : 14);
      text += ' ' + std::string(length, static_cast<char>('a' + w % 26));
    }
    ResetService();
    Post({"QDAGS "}, 3, 4, text);
    // Console lines as the unit writes them (the carriage-control blank
    // dropped), ended by CR LF or by LF alone.
    Records records = ShowRecords(State());
    for (std::string& record : records) record.erase(0, record.empty() ? 0 : 1);
    // Odd rounds end lines with LF alone and even ones with CR LF, and both must give the same
    // text.
    EXPECT_EQ(Joined(records, round % 2 ? "\n" : "\r\n"), "WARNING  ERROR 4 from QDAGS" + text) << text;
  }
}

// MessageOnOneLine drops the stop record and blank lines, joins the rest with one blank, turns tab
// and DEL into blanks and trims: 'Limit 2000  ' and the next line become 'Limit 2000 Execution
// stopped!'.
TEST(OneLineTest, StopRecordsControlCharactersAndReports) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"Stop - Program terminated.\r\n", ""},
      {"\r\nrun-time error F6416: OPEN(a.dat)\r\n- file not found\r\n", "run-time error F6416: OPEN(a.dat) - file not found"},
      {"---Warning-- too many data points. Limit 2000  \r\nExecution stopped!\r\nStop - Program terminated.\r\n",
       "---Warning-- too many data points. Limit 2000 Execution stopped!"},
      {"OPEN(a\tb\x7f)\r\n", "OPEN(a b )"},
      {"  \r\n \n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOnOneLine(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace zel::errors
