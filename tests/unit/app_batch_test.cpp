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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_command.h"
#include "tests/support/child_run.h"
#include "runtime/fpenv.h"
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
      {{"--timeout", "0", "x"}, "--timeout needs a number of seconds from 0.001 to 31622400, not 0"},
      {{"--timeout", "5s", "x"}, "--timeout needs a number of seconds from 0.001 to 31622400, not 5s"},
      {{"--timeout=-1", "x"}, "--timeout needs a number of seconds from 0.001 to 31622400, not -1"},
      {{"--timeout=1e-300", "x"}, "--timeout needs a number of seconds from 0.001 to 31622400, not 1e-300"},
      {{"--timeout=inf", "x"}, "--timeout needs a number of seconds from 0.001 to 31622400, not inf"},
      {{"--timeout=0.001", "x"}, "", {"x"}, "", "", 0.001},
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

// A NaN is refused without the comparison that would trap.
TEST(BatchArguments, ATimeoutOfNaNIsAUsageErrorNotATrap) {
  const test::ChildRun run = test::RunInChild([] {
    fpenv::EnableTraps();
    for (std::string_view nan : {"nan", "-nan", "NAN"}) {
      const std::vector<std::string_view> arguments = {"--timeout", nan, "x"};
      std::printf("%s\n", ParseBatchArguments(arguments).error.c_str());
    }
    std::fflush(stdout);
  });
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "--timeout needs a number of seconds from 0.001 to 31622400, not nan\n"
                     "--timeout needs a number of seconds from 0.001 to 31622400, not -nan\n"
                     "--timeout needs a number of seconds from 0.001 to 31622400, not NAN\n");
}

TEST(BatchArguments, ListedNamesAndStandardInput) {
  std::vector<std::string> files{"first"};
  AppendListedNames("a.dat\r\n\nb c.dat\n  \t\r\n-\nlast", files);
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

// Nothing the batch writes at the end takes the place of another file it
// uses or of something that is not an ordinary file: the list of names,
// the other output (also when neither exists yet), a named pipe.
TEST_F(BatchTest, OutputsNeverTakeAnotherFilesPlace) {
  Write("data.dat", kPeak);
  Write("list", "data.dat\n");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--files-from", "list", "--output", "list"}, "the table list would overwrite the list of names list"},
      {{"--files-from", "./list", "--report", "list"}, "the report list would overwrite the list of names ./list"},
      {{"--output", "new.csv", "--report", "./new.csv", "data.dat"}, "the report and the table would be the same file new.csv"},
      {{"--output", "fifo", "data.dat"}, "cannot write the table fifo: not an ordinary file"},
  };
  for (const Case& c : cases) {
    const test::ChildRun run = Batch(c.arguments);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.out, "") << c.error;
    EXPECT_TRUE(run.err.starts_with("zelvantor: " + c.error + "\n")) << run.err;
  }
  EXPECT_EQ(Read("list"), "data.dat\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"data.dat", "fifo", "list"}));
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
  const test::ChildRun piped = Batch({"--files-from", "-", "--output", "-"}, "p.dat\r\n");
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
  // The same with the batch's own page and table open, and a descriptor
  // inherited from the caller: the runs count what is open, and the
  // batch's own files take none of their descriptors.
  // No start is even tried beyond what the limit leaves room for: a pipe
  // or socket pair refused for want of descriptors leaves a mark.
  const test::ChildRun own = Batch({"--report", "r.html", "--output", "o.csv", "f1", "f2", "f3", "f4"}, "", [] {
    dup2(0, 10);
    struct rlimit limit {12, 12};
    setrlimit(RLIMIT_NOFILE, &limit);
    platform::OsCallTable().pipe = [](int fds[2]) {
      const int made = platform::SystemCalls().pipe(fds);
      if (made != 0 && errno == EMFILE) close(open("refused", O_WRONLY | O_CREAT, 0600));
      return made;
    };
    platform::OsCallTable().socketpair = [](int fds[2]) {
      const int made = platform::SystemCalls().socketpair(fds);
      if (made != 0 && errno == EMFILE) close(open("refused", O_WRONLY | O_CREAT, 0600));
      return made;
    };
  });
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(Read("o.csv"), rows);
  EXPECT_FALSE(fs::exists(folder_ / "refused"));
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
  // Refused whenever the first worker lives, as at a process limit that
  // the workers fill: the files wait for that worker instead of failing.
  const test::ChildRun full = Batch({"f1", "f2", "f3", "f4"}, "", [] {
    platform::OsCallTable().fork = [] {
      static int calls = 0;  // the run server's start is the first call
      static pid_t first_worker = 0;
      if (++calls > 2 && kill(first_worker, 0) == 0) {
        errno = EAGAIN;
        return pid_t{-1};
      }
      const pid_t pid = ::fork();
      if (calls == 2 && pid > 0) first_worker = pid;
      return pid;
    };
  });
  EXPECT_EQ(full.out, rows);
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
  EXPECT_TRUE(std::regex_search(terminal.err, std::regex("\rzelvantor: 2 of 2 files, [0-9]+\\.[0-9] files/s, [0-9]+ s elapsed\x1b\\[K")))
      << terminal.err;
  EXPECT_TRUE(terminal.err.ends_with("\r\x1b[K")) << terminal.err;
  EXPECT_EQ(terminal.out, plain.out);
}

// The processes below `root` (its children, theirs, ...), from /proc.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [process, parent] : parents) {
      if (parent == found[i]) found.push_back(process);
    }
  }
  found.erase(found.begin());
  return found;
}

// The process exists and is not a zombie.
bool Alive(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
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
    // The run waits on the pipe (in its own process group, below the run
    // server): then the signal comes, to the batch alone.
    usleep(300000);
    const std::vector<pid_t> below = Descendants(batch);
    EXPECT_GE(below.size(), 2u) << signal;
    kill(batch, signal);
    int status = 0;
    waitpid(batch, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    usleep(100000);
    for (pid_t process : below) EXPECT_FALSE(Alive(process)) << signal << " left " << process;
    EXPECT_EQ(Read("r.html"), "old page");
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "p.dat", "r.html"}));
  }
}

// A hangup the batch was started to ignore (nohup) stays ignored by the
// batch and its runs: the batch goes on and writes every row and the report.
TEST_F(BatchTest, AnIgnoredHangupStaysIgnored) {
  Write("p.dat", kPeak);
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const pid_t batch = fork();
  if (batch == 0) {
    setpgid(0, 0);
    signal(SIGHUP, SIG_IGN);
    if (chdir(folder_.c_str()) != 0) _exit(99);
    const int rows = open("rows.csv", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(rows, 1);
    char arg0[] = "zelvantor", arg1[] = "--batch", arg2[] = "--timeout", arg3[] = "2", arg4[] = "--report",
         arg5[] = "r.html", arg6[] = "fifo", arg7[] = "p.dat";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, nullptr};
    platform::SetArguments(8, argv);
    app::Batch();
  }
  usleep(300000);  // the run waits on the pipe
  kill(-batch, SIGHUP);  // the batch and its run server, as a terminal's hangup
  int status = 0;
  waitpid(batch, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(Read("rows.csv"), std::string(kHeaderRow) + "fifo,,,,no,,error,not finished within 2 s: ended,,,,,,,\r\n" +
                                  "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n");
  EXPECT_TRUE(Read("r.html").starts_with("<!DOCTYPE html>"));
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
long VirtualKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7);
  }
  return -1;
}

// A run that runs out of memory costs its own row only: the others and the
// report are written as usual.
TEST_F(BatchTest, ARunOutOfMemoryCostsItsRowOnly) {
  Write("p.dat", kPeak);
  {
    std::ofstream big(folder_ / "big.dat");
    for (int i = 0; i < 2000000; ++i) big << "1 1\n";
  }
  const test::ChildRun run = Batch({"--report", "r.html", "p.dat", "big.dat", "p.dat"}, "", [] {
    struct rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(VirtualKb() + 24 * 1024) * 1024;
    setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(run.out, std::string(kHeaderRow) + "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n" +
                         "big.dat,,,,no,,error,zelvantor: out of memory,,,,,,,\r\n" +
                         "p.dat,3,2,2,no,0,ok,,3,2,2,1,2,1,\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Read("r.html").starts_with("<!DOCTYPE html>"));
}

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
