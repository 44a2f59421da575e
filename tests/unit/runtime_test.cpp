// The platform layer, the run-time error report and the floating-point traps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "recio/console.h"
#include "runtime/fpenv.h"
#include "runtime/platform.h"
#include "runtime/report.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/seams.h"
#include "runtime/test_seam.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::RunInChild;

// Tests the platform layer, the run-time error report and the floating-point traps. Report turns
// FormatRuntimeError's buffer and returned length into a string, so the layout can be compared
// whole. Tests that end a process run it through RunInChild and compare the child's output, error
// text and exit status. The open tests swap entries of OsCallTable for fakes and put SystemCalls
// back straight after the call under test. Tests that depend on the program's signal handling call
// PrepareProcess before anything else.
std::string Report(char kind, int number, std::string_view statement, std::string_view name,
                   std::string_view description, bool has_name = true) {
  char buffer[512];
  std::size_t n = runtime::FormatRuntimeError(buffer, sizeof buffer, kind, number, statement, name, description,
                                              has_name);
  return std::string(buffer, n);
}

// The statement text carries the opening parenthesis and the name is followed by ")", so an empty
// name still prints "OPEN()". The number is padded to four digits (314 becomes F0314), and an
// empty description still leaves its line end.
TEST(RuntimeErrorReport, Layout) {
  EXPECT_EQ(Report('F', 6416, ": OPEN(", "nodir/data.dat", "file not found"),
            "\r\nrun-time error F6416: OPEN(nodir/data.dat)\r\n- file not found\r\n");
  EXPECT_EQ(Report('F', 6501, ": OPEN(", "", "end of file encountered"),
            "\r\nrun-time error F6501: OPEN()\r\n- end of file encountered\r\n");
  EXPECT_EQ(Report('M', 6104, ": MATH", "", "floating-point error: overflow", false),
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  EXPECT_EQ(Report('F', 314, ": READ(", "CON", ""), "\r\nrun-time error F0314: READ(CON)\r\n\r\n");
}

// A 300-character name cannot fit in 10 bytes, and the returned length is the buffer size, not the
// length the full report would need.
TEST(RuntimeErrorReport, NeverPassesTheBuffer) {
  char buffer[10];
  EXPECT_EQ(runtime::FormatRuntimeError(buffer, sizeof buffer, 'F', 6416, ": OPEN(", std::string(300, 'x'), "d"),
            sizeof buffer);
}

// Setting line_open by hand marks the console line as unended, so the report must first send
// "\r\n" to standard output and only then write the report to standard error.
TEST(RuntimeErrorReport, EndsTheOpenConsoleLineFirstAndExitsWithOne) {
  auto run = RunInChild([] {
    recio::ConsoleWrite("prompt: ");
    recio::Console().line_open = true;
    runtime::RuntimeErrorExit('F', 6103, ": READ(", "x.dat", "invalid real number");
  });
  EXPECT_EQ(run.out, "prompt: \r\n");
  EXPECT_EQ(run.err, "\r\nrun-time error F6103: READ(x.dat)\r\n- invalid real number\r\n");
  EXPECT_EQ(run.status, 1);
}

// RunProcessEndHook writes the owed line end, and only one "\r\n" is expected, so ExitWithCode
// must not add a second.
TEST(ProcessEnd, WritesTheOwedLineEndOnce) {
  auto run = RunInChild([] {
    recio::ConsoleWrite("last record");
    recio::Console().line_open = true;
    platform::RunProcessEndHook();
    platform::ExitWithCode(0);
  });
  EXPECT_EQ(run.out, "last record\r\n");
  EXPECT_EQ(run.status, 0);
}

struct TrapCase {
  const char* name;
  float (*compute)(float);
  const char* report;
};

// Each case starts from 3.0e10. Multiplying by 1e30 gives 3e40, above the float maximum of about
// 3.4e38, so it overflows. 3e10/0 divides by zero, and 0/0 is invalid. volatile keeps the work at
// run time, where the enabled traps can catch it.
TEST(FloatingPointTraps, EndTheRunWithTheMathReport) {
  const TrapCase cases[] = {
      {"overflow", [](float v) { volatile float x = v; return x * 1.0e30f; },
       "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"},
      {"division by zero", [](float v) { volatile float x = v; return x / (x - x); },
       "\r\nrun-time error M6103: MATH\r\n- floating-point error: division by zero\r\n"},
      {"invalid operation", [](float v) { volatile float x = v; return (x - x) / (x - x); },
       "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid operation\r\n"},
  };
  for (const TrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = RunInChild([&] {
      recio::ConsoleWrite("Area =");
      recio::Console().line_open = true;
      fpenv::EnableTraps();
      volatile float result = c.compute(3.0e10f);
      (void)result;
    });
    EXPECT_EQ(run.out, "Area =\r\n");
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(run.status, 1);
  }
}

// 1e-30 squared is 1e-60, below the smallest float subnormal of about 1.4e-45, and 1/3 is inexact.
// No report and status 0 show that both stay masked.
TEST(FloatingPointTraps, UnderflowAndInexactDoNotTrap) {
  auto run = RunInChild([] {
    fpenv::EnableTraps();
    volatile float tiny = 1.0e-30f;
    volatile float product = tiny * tiny;  // underflows to zero
    volatile float third = 1.0f / 3.0f;   // inexact
    (void)product;
    (void)third;
  });
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

class OpenExisting : public ::testing::Test {
 protected:
  test::ScratchDir scratch_{"zel-rt-"};
  // This member is declared after scratch_, so scratch_ is built first and path() already names
  // the directory.
  const fs::path dir_ = scratch_.path();
};

// A directory that exists but cannot be opened as a file counts as access denied, and a name with
// an embedded NUL is rejected as invalid rather than cut short.
TEST_F(OpenExisting, StatusByCause) {
  std::ofstream(dir_ / "data.dat") << "0 0\n";
  fs::create_directories(dir_ / "sub");
  struct Row {
    const char* name;
    fs::path path;
    platform::OpenStatus status;
  } rows[] = {
      {"existing file", dir_ / "data.dat", platform::OpenStatus::kOk},
      {"missing file", dir_ / "nosuch.dat", platform::OpenStatus::kNotFound},
      {"missing directory", dir_ / "nodir" / "x.dat", platform::OpenStatus::kNotFound},
      {"directory", dir_ / "sub", platform::OpenStatus::kAccessDenied},
      {"embedded NUL", fs::path(std::string("a\0b", 3)), platform::OpenStatus::kInvalidName},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = platform::OpenExisting(row.path.string());
    EXPECT_EQ(result.status, row.status);
    // Only non-negative handles are closed, since failed opens give -1.
    if (result.handle >= 0) close(result.handle);
  }
  EXPECT_FALSE(fs::exists(dir_ / "nosuch.dat")) << "a missing file must never be created";
}

// The open falls back from reading and writing to reading only, then to
// writing only, and only after a refused access mode; the system's refusals
// are forced here, as running as root could not reach them.
TEST(OpenFallbacks, AccessModesTriedInTurn) {
  struct Row {
    const char* why;
    int refuse_error;     // errno of a refused mode
    int refused_modes;    // how many modes, in order, are refused
    const char* tried;    // the modes asked for
    platform::OpenStatus status;
  } rows[] = {
      {"read-write granted", EACCES, 0, "rw", platform::OpenStatus::kOk},
      {"read-write refused", EACCES, 1, "rw r", platform::OpenStatus::kOk},
      {"read-only refused too", EROFS, 2, "rw r w", platform::OpenStatus::kOk},
      {"every mode refused", EPERM, 3, "rw r w", platform::OpenStatus::kAccessDenied},
      {"a missing file is not tried again", ENOENT, 3, "rw", platform::OpenStatus::kNotFound},
      {"no handle left", EMFILE, 3, "rw", platform::OpenStatus::kTooManyFiles},
  };
  // The fake open below captures nothing, so it reaches its per-row state through these statics.
  static std::string tried;
  static int refusals_left = 0;
  static int refuse_error = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    tried.clear();
    refusals_left = row.refused_modes;
    refuse_error = row.refuse_error;
    platform::OsCallTable().open = [](const char*, int flags) {
      const int mode = flags & O_ACCMODE;
      tried += std::string(tried.empty() ? "" : " ") + (mode == O_RDWR ? "rw" : mode == O_RDONLY ? "r" : "w");
      // The post-decrement refuses the first refused_modes calls. With 2 it refuses "rw" and "r"
      // and lets "w" through, returning 100. The ENOENT row refuses three modes but only "rw" is
      // tried, because a missing file is not an access refusal.
      if (refusals_left-- > 0) {
        errno = refuse_error;
        return -1;
      }
      return 100;
    };
    const platform::OpenResult result = platform::OpenExisting("no/such/dir/data.dat");
    // The real calls are restored straight after the one call, before any check, so nothing else
    // in the run meets the fake.
    platform::OsCallTable() = platform::SystemCalls();
    EXPECT_EQ(tried, row.tried);
    EXPECT_EQ(result.status, row.status);
    // 100 is the fake's success handle, and every failure must leave -1.
    EXPECT_EQ(result.handle, row.status == platform::OpenStatus::kOk ? 100 : -1);
  }
}

// A process started with a standard handle closed: the data file must not
// take that handle's place, or console output and error reports would be
// written into the user's file.
TEST_F(OpenExisting, NeverTakesTheSlotOfAClosedStandardHandle) {
  const fs::path file = dir_ / "data.dat";
  // Each standard handle is closed in turn in a fresh child.
  for (int closed : {platform::kStdin, platform::kStdout, platform::kStderr}) {
    SCOPED_TRACE(closed);
    std::ofstream(file, std::ios::trunc) << "0 0\n";
    const std::string path = file.string();
    const auto run = RunInChild([closed, path] {
      close(closed);
      // PrepareProcess runs after the close, so it sees the gap. Exit code 3 marks an open that
      // landed on handle 0, 1 or 2.
      platform::PrepareProcess();
      const auto opened = platform::OpenExisting(path);
      platform::WriteAll(platform::kStdout, "console\r\n");
      platform::WriteAll(platform::kStderr, "report\r\n");
      platform::ExitWithCode(opened.handle > platform::kStderr ? 0 : 3);
    });
    EXPECT_EQ(run.status, 0) << "the data file got a standard handle";
    std::ifstream in(file, std::ios::binary);
    // Unchanged contents show that neither the console line nor the report was written into the
    // data file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0 0\n");
  }
}

// Beyond the file-size limit a write fails and is reported; no signal ends the run.
TEST(ProcessEnd, OutputBeyondTheFileSizeLimitIsReported) {
  auto run = RunInChild([] {
    platform::PrepareProcess();
    // The limit is 8 bytes and the text written is 21. Standard output is moved onto a regular
    // file because the file-size limit applies to files, not to the test's pipe.
    const rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    dup2(fileno(std::tmpfile()), 1);
    recio::ConsoleWrite("more than eight bytes");
  });
  EXPECT_EQ(run.err, "\r\nrun-time error F6419: WRITE(CON)\r\n- console output could not be written\r\n");
  EXPECT_EQ(run.status, 1);
}

// The pause's command runs with the default broken-pipe and file-size
// behaviour, not the program's (ignored, so that writes fail instead of
// ending the program), and the program's is back once the command ends.
TEST(PauseCommand, RunsWithDefaultSignalsAndTheProgramsComeBack) {
  test::ChildRun run = test::RunInChild([] {
    platform::PrepareProcess();
    static std::string seen;
    // This lambda names the current handling of SIGPIPE and SIGXFSZ as default, ignored or other.
    auto dispositions = [] {
      std::string text;
      for (int number : {SIGPIPE, SIGXFSZ}) {
        struct sigaction action {};
        sigaction(number, nullptr, &action);
        text += action.sa_handler == SIG_DFL ? " default" : action.sa_handler == SIG_IGN ? " ignored" : " other";
      }
      return text;
    };
    // The fake system call captures nothing, so it reaches the lambda through this static pointer.
    // The unary plus converts the lambda to a plain function pointer.
    static std::string (*during)() = +dispositions;
    platform::OsCallTable().system = [](const char* line) {
      seen += std::string(line) + ":" + during();
      return 0;
    };
    platform::RunCommand("echo hi");
    seen += " | after:" + dispositions();
    platform::OsCallTable() = platform::SystemCalls();
    std::fputs(seen.c_str(), stdout);
    std::fflush(stdout);
  });
  // During the command both signals are at their default. Once it ends, both are back to ignored
  // as PrepareProcess left them.
  EXPECT_EQ(run.out, "echo hi: default default | after: ignored ignored");
}

}  // namespace
}  // namespace zel
