// The batch as a hostile but realistic user drives it: the command line as
// people type it, names with blanks next to the report, standard input as a
// data file, too few descriptors, a pipe nobody writes, a signal, a report
// that cannot be written. Each batch runs in a child process, in a folder
// of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_command.h"
#include "tests/support/child_run.h"
#include "runtime/platform.h"
#include "tests/support/seams.h"

namespace zel::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPeak = "0 0\n1 2\n2 0\n";
constexpr std::string_view kHeaderRow =
    "file,pairs,area_under,last_time,t0_point_added,area_above,status,message,"
    "points,auc_trapezoid,cmax,tmax,clast,tlast,flags\r\n";

TEST(BatchArguments, AsPeopleTypeThem) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error{};  // empty: accepted
    std::vector<std::string> files{};
    std::string report{}, output{};
    double timeout = kDefaultTimeoutSeconds;
  };
  const Case cases[] = {
      {{"a.dat", "--report", "out.html"}, "", {"a.dat"}, "out.html"},
      {{"--output=t.csv", "a.dat", "--timeout", "1.5", "b.dat"}, "", {"a.dat", "b.dat"}, "", "t.csv", 1.5},
      {{"a.dat", "--", "--report", "-"}, "", {"a.dat", "--report", "-"}},
      {{"-", "x"}, "", {"-", "x"}},
      {{"--report", "a.html", "--report", "b.html", "x"}, "--report is given more than once"},
      {{"--report=a.html", "--report", "b.html", "x"}, "--report is given more than once"},
      {{"--report", "--output", "t.csv", "x"}, "--report needs a value, not the option --output"},
      {{"x", "--report"}, "--report needs a value"},
      {{"--report=", "x"}, "--report needs a value"},
      {{"--timeout", "0", "x"}, "--timeout needs a positive number of seconds, not 0"},
      {{"--timeout", "5s", "x"}, "--timeout needs a positive number of seconds, not 5s"},
      {{"--timeout=-1", "x"}, "--timeout needs a positive number of seconds, not -1"},
      {{"--reports", "x"}, "unknown option --reports"},
      {{"--time-unit=", "x"}, "", {"x"}},
      {{"--lenient=yes", "x"}, "--lenient takes no value"},
      {{"x", "--lenient", "--decimal-comma", "--lenient"}, "--lenient is given more than once"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = ParseBatchArguments(c.arguments);
    EXPECT_EQ(parsed.error, c.error) << c.arguments.front();
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.request.files, c.files) << c.arguments.front();
    EXPECT_EQ(parsed.request.report, c.report);
    EXPECT_EQ(parsed.request.output, c.output);
    EXPECT_EQ(parsed.request.timeout_seconds, c.timeout);
  }
}

TEST(BatchArguments, ListedNamesAndStandardInput) {
  std::vector<std::string> files{"first"};
  AppendListedNames("a.dat\r\n\nb c.dat\n-\nlast", files);
  EXPECT_EQ(files, (std::vector<std::string>{"first", "a.dat", "b c.dat", "-", "last"}));
  for (std::string_view name : {"-", "/dev/stdin", "/dev/fd/0"}) EXPECT_TRUE(IsStandardInputName(name));
  for (std::string_view name : {"--", "/dev/fd/1", "./-", "/dev/stdin/"}) EXPECT_FALSE(IsStandardInputName(name));
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("batch_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The batch with `arguments` after --batch, in the test's folder;
  // `prepare` runs in the child first.
  test::ChildRun Batch(std::vector<std::string> arguments, std::string stdin_bytes = "",
                       const std::function<void()>& prepare = [] {}) {
    arguments.insert(arguments.begin(), "--batch");
    test::ChildOptions options;
    options.arguments = arguments;
    options.stdin_bytes = std::move(stdin_bytes);
    const std::string folder = folder_.string();
    return test::RunInChild(
        [&] {
          if (chdir(folder.c_str()) != 0) _exit(99);
          prepare();
          app::Batch();
        },
        options);
  }

  fs::path folder_;
};

// The report never replaces a data file, however the name is padded.
TEST_F(BatchTest, ReportGuardComparesTheNameTheRunOpens) {
  Write("data.dat", kPeak);
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--report", "data.dat", "data.dat "},
                                             {"--report", "data.dat", " data.dat"},
                                             {"--report", "./data.dat", "  data.dat  "},
                                             {"--output", "data.dat", "data.dat "}}) {
    const test::ChildRun run = Batch(arguments);
    EXPECT_EQ(run.status, 2) << arguments[2];
    EXPECT_EQ(run.out, "") << arguments[2];
    EXPECT_EQ(Read("data.dat"), kPeak) << arguments[2];
  }
}

TEST_F(BatchTest, StandardInputIsADataFileOnce) {
  for (std::string name : {"-", "/dev/stdin", "/dev/fd/0"}) {
    const test::ChildRun run = Batch({name}, std::string(kPeak));
    EXPECT_EQ(run.out, std::string(kHeaderRow) + name + ",3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n");
    EXPECT_EQ(run.status, 0);
  }
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"-", "/dev/stdin"}, {"-", "-"}, {"--files-from", "-", "/dev/fd/0"}}) {
    const test::ChildRun run = Batch(arguments, std::string(kPeak));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(BatchTest, NamesFromAListAndTheTableToAFile) {
  Write("p.dat", kPeak);
  Write("list", "p.dat\nnosuch.dat\n");
  const test::ChildRun run = Batch({"--output", "t.csv", "--files-from", "list", "p.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Read("t.csv"), std::string(kHeaderRow) + "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\np.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n" +
                               "nosuch.dat,,,,no,,error,run-time error F6416: OPEN(nosuch.dat) - file not found,,,,,,,\r\n");
  const test::ChildRun piped = Batch({"--files-from", "-"}, "p.dat\r\n");
  EXPECT_EQ(piped.out, std::string(kHeaderRow) + "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"list", "p.dat", "t.csv"}));
}

// Too few descriptors, and starts refused while others run: every file
// still gets its row.
TEST_F(BatchTest, FilesWaitForAProcessInsteadOfFailing) {
  for (const char* name : {"f1", "f2", "f3", "f4"}) Write(name, kPeak);
  const std::string rows = std::string(kHeaderRow) + "f1,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\nf2,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n" +
                           "f3,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\nf4,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n";
  const test::ChildRun few = Batch({"f1", "f2", "f3", "f4"}, "", [] {
    struct rlimit limit {12, 12};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  EXPECT_EQ(few.out, rows);
  EXPECT_EQ(few.status, 0);
  // Every second start is refused, as at the process limit.
  const test::ChildRun refused = Batch({"f1", "f2", "f3", "f4"}, "", [] {
    platform::OsCallTable().fork = [] {
      static int calls = 0;
      if (++calls % 2 == 0) {
        errno = EAGAIN;
        return pid_t{-1};
      }
      return ::fork();
    };
  });
  EXPECT_EQ(refused.out, rows);
  // Refused for good with nothing running: an error row, then the rest.
  const test::ChildRun never = Batch({"f1", "f2"}, "", [] {
    platform::OsCallTable().fork = [] {
      errno = EAGAIN;
      return pid_t{-1};
    };
  });
  EXPECT_EQ(never.out, std::string(kHeaderRow) +
                           "f1,,,,no,,error,no process could be started for this file: Resource temporarily unavailable,,,,,,,\r\n"
                           "f2,,,,no,,error,no process could be started for this file: Resource temporarily unavailable,,,,,,,\r\n");
  EXPECT_EQ(never.status, 1);
}

// A wait for the runs that fails for good ends them with error rows; the
// batch neither spins nor hangs.
TEST_F(BatchTest, AFailingWaitEndsTheRunsWithErrorRows) {
  Write("p.dat", kPeak);
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const test::ChildRun run = Batch({"fifo", "p.dat"}, "", [] {
    platform::OsCallTable().poll = [](struct pollfd*, nfds_t, int) {
      errno = EINVAL;
      return -1;
    };
  });
  EXPECT_NE(run.out.find("fifo,,,,no,,error,the batch could not wait for this run: Invalid argument"), std::string::npos);
  EXPECT_EQ(run.status, 1);
}

// The progress line goes to a terminal only, and is cleared at the end.
TEST_F(BatchTest, ProgressOnATerminalOnly) {
  Write("p.dat", kPeak);
  const test::ChildRun plain = Batch({"p.dat", "p.dat"});
  EXPECT_EQ(plain.err, "");
  const test::ChildRun terminal = Batch({"p.dat", "p.dat"}, "", [] {
    platform::OsCallTable().isatty = [](int fd) { return fd == platform::kStderr ? 1 : 0; };
  });
  EXPECT_NE(terminal.err.find("\rzelvantor: 2 of 2 files, "), std::string::npos) << terminal.err;
  EXPECT_TRUE(terminal.err.ends_with("\r\x1b[K")) << terminal.err;
  EXPECT_EQ(terminal.out, plain.out);
}

// No reader of the pipe is left: a write that does not wait finds none.
bool PipeHasAReader(const fs::path& fifo) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

TEST_F(BatchTest, APipeNobodyWritesEndsAtTheTimeLimit) {
  Write("p.dat", kPeak);
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const test::ChildRun run = Batch({"--timeout", "1", "p.dat", "fifo", "p.dat"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.out, std::string(kHeaderRow) + "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\nfifo,,,,no,,error,not finished within 1 s: ended,,,,,,,\r\n" +
                         "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(PipeHasAReader(folder_ / "fifo"));
}

TEST_F(BatchTest, ASignalEndsEveryRunAndLeavesNoTemporaryFile) {
  Write("p.dat", kPeak);
  Write("r.html", "old page");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t batch = fork();
    if (batch == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(folder_.c_str()) != 0) _exit(99);
      char arg0[] = "zelvantor", arg1[] = "--batch", arg2[] = "--report", arg3[] = "r.html", arg4[] = "fifo",
           arg5[] = "p.dat";
      char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
      platform::SetArguments(6, argv);
      app::Batch();
    }
    // The run waits on the pipe: then the signal comes.
    for (int i = 0; i < 200 && !PipeHasAReader(folder_ / "fifo"); ++i) usleep(10000);
    kill(batch, signal);
    int status = 0;
    waitpid(batch, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    usleep(50000);
    EXPECT_FALSE(PipeHasAReader(folder_ / "fifo")) << signal;
    EXPECT_EQ(Read("r.html"), "old page");
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "p.dat", "r.html"}));
  }
}

TEST_F(BatchTest, AReportThatCannotBeWrittenKeepsTheOldOne) {
  Write("p.dat", kPeak);
  Write("r.html", "old page");
  fs::create_directory(folder_ / "folder");
  // Known before any file runs: a usage error, no row.
  for (std::string report : {"folder", "missing/r.html"}) {
    const test::ChildRun run = Batch({"--report", report, "p.dat"});
    EXPECT_EQ(run.status, 2) << report;
    EXPECT_EQ(run.out, "") << report;
  }
  // Failing at the very end: the old page stays, no temporary file is left.
  const test::ChildRun late = Batch({"--report", "r.html", "p.dat"}, "", [] {
    platform::OsCallTable().rename = [](const char*, const char*) {
      errno = EIO;
      return -1;
    };
  });
  EXPECT_EQ(late.status, 2);
  EXPECT_NE(late.err.find("cannot write the report r.html"), std::string::npos);
  EXPECT_EQ(Read("r.html"), "old page");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "p.dat", "r.html"}));
  // And written whole when nothing fails, options after the data files.
  const test::ChildRun good = Batch({"p.dat", "--report", "r.html"});
  EXPECT_EQ(good.status, 0);
  EXPECT_TRUE(Read("r.html").starts_with("<!DOCTYPE html>"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(BatchTest, OutOfMemoryEndsWithAMessage) {
  {
    std::ofstream list(folder_ / "list");
    const std::string name(200, 'n');
    for (int i = 0; i < 400000; ++i) list << name << '\n';
  }
  const test::ChildRun run = Batch({"--files-from", "list"}, "", [] {
    struct rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 64u << 20;
    setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(run.err, "zelvantor: out of memory\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.signal, 0);
}
#endif

}  // namespace
}  // namespace zel::app
