// Isolated runs start from a run server that stays small: every run is a
// child of one process that is not the caller, a run started after the
// caller has grown does not inherit what it grew, and each run's output,
// result and ending arrive whole and once, however large. A worker does run
// after run until one does not return; the run that reads the caller's
// standard input has a worker of its own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runtime/isolate.h"
#include "runtime/platform.h"
#include "tests/support/child_run.h"

namespace zel::platform {
namespace {

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// What a run does, chosen by its argument.
void Body(std::string_view argument) {
  SendIsolatedResult("parent " + std::to_string(getppid()) + " rss " + std::to_string(ResidentKb()) + "\n");
  // Killed outright: a sanitizer's handlers would turn a fault signal into
  // an exit status.
  if (argument == "killed") std::raise(SIGKILL);
  if (argument == "exit2") Exit(ExitStatus::kStopAfterError);
  if (argument == "big") {
    const std::string text(300000, 'x');
    WriteAll(kStdout, text);
    SendIsolatedResult(text);
  }
  if (argument == "words") {
    WriteAll(kStdout, "out words");
    WriteAll(kStderr, "err words");
  }
}

// Says which process it is and what its standard input holds.
void WhoReads(std::string_view argument) {
  std::string input;
  char buffer[256];
  for (long n; (n = Read(kStdin, buffer, sizeof buffer)) > 0;) input.append(buffer, static_cast<std::size_t>(n));
  SendIsolatedResult(std::to_string(getpid()) + " read '" + input + "'");
  if (argument == "exit2") Exit(ExitStatus::kStopAfterError);
}

struct Outcome {
  int calls = 0;
  IsolatedRun run;
};

TEST(RunServer, RunsComeWholeOnceFromOneSmallProcess) {
  const std::vector<std::string> arguments = {"plain", "killed", "big", "exit2", "words", "plain"};
  std::vector<Outcome> outcomes(arguments.size());
  std::vector<char> grown;
  IsolationOptions options;
  options.parallel = 1;
  RunIsolated(arguments, options, Body, [&](std::size_t index, IsolatedRun&& run) {
    ASSERT_LT(index, outcomes.size());
    ++outcomes[index].calls;
    outcomes[index].run = std::move(run);
    if (grown.empty()) {
      grown.assign(96u << 20, 1);  // the caller grows by 96 MB, touched
    }
  });
  std::set<std::string> parents;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    SCOPED_TRACE(arguments[i]);
    const IsolatedRun& run = outcomes[i].run;
    EXPECT_EQ(outcomes[i].calls, 1);
    ASSERT_TRUE(run.started) << run.failure;
    const std::string first = run.result.substr(0, run.result.find('\n'));
    const std::size_t rss_at = first.find(" rss ");
    ASSERT_NE(rss_at, std::string::npos) << run.result.substr(0, 80);
    parents.insert(first.substr(0, rss_at));
    EXPECT_LT(std::atol(first.c_str() + rss_at + 5), 48 * 1024) << "the run inherited the caller's growth";
  }
  EXPECT_EQ(parents.size(), 1u) << "every run is a child of the one server";
  EXPECT_EQ(parents.count("parent " + std::to_string(getpid())), 0u) << "the caller started a run itself";

  struct Expected {
    std::size_t index;
    bool exited;
    int status;
    std::size_t out_size;
  };
  for (const Expected& e : {Expected{0, true, 0, 0}, Expected{1, false, SIGKILL, 0}, Expected{2, true, 0, 300000},
                            Expected{3, true, 2, 0}, Expected{5, true, 0, 0}}) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(outcomes[e.index].run.exited, e.exited);
    EXPECT_EQ(outcomes[e.index].run.status, e.status);
    EXPECT_EQ(outcomes[e.index].run.out.size(), e.out_size);
  }
  EXPECT_TRUE(outcomes[2].run.result.ends_with("\n" + std::string(300000, 'x')));
  EXPECT_EQ(outcomes[4].run.out, "out words");
  EXPECT_EQ(outcomes[4].run.err, "err words");
}

TEST(RunServer, WorkersServeRunAfterRunUntilOneEnds) {
  const std::vector<std::string> arguments = {"a", "b", "stdin", "c", "exit2", "d"};
  const int saved_stdin = dup(kStdin);
  struct Case {
    std::size_t runs_per_worker;
    std::vector<bool> same_process_as_before;  // for each run after the first
  };
  for (const Case& c : {Case{0, {true, false, false, true, false}}, Case{1, {false, false, false, false, false}}}) {
    SCOPED_TRACE(c.runs_per_worker);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "piped", 5), 5);
    close(pipe_fds[1]);
    dup2(pipe_fds[0], kStdin);
    close(pipe_fds[0]);
    IsolationOptions options;
    options.parallel = 1;  // so the run of standard input must replace the idle worker
    options.standard_input_run = 2;
    options.runs_per_worker = c.runs_per_worker;
    std::vector<std::string> results(arguments.size());
    RunIsolated(arguments, options, WhoReads, [&](std::size_t index, IsolatedRun&& run) { results[index] = run.result; });
    auto pid = [&](std::size_t i) { return results[i].substr(0, results[i].find(' ')); };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      EXPECT_TRUE(results[i].ends_with(i == 2 ? "read 'piped'" : "read ''")) << results[i];
      if (i > 0) {
        EXPECT_EQ(pid(i) == pid(i - 1), c.same_process_as_before[i - 1]) << i;
      }
    }
  }
  dup2(saved_stdin, kStdin);
  close(saved_stdin);
}

// A process limit of three (the batch, the server and one worker) lets one
// worker start, however many processors there are.
TEST(RunServer, WorkersFitTheProcessLimit) {
  const test::ChildRun run = test::RunInChild([] {
    struct rlimit limit {3, 3};
    setrlimit(RLIMIT_NPROC, &limit);
    IsolationOptions options;
    options.parallel = 4;
    std::set<std::string> processes;
    RunIsolated({"a", "b", "c", "d", "e"}, options, WhoReads, [&](std::size_t, IsolatedRun&& run) {
      processes.insert(run.result.substr(0, run.result.find(' ')));
    });
    std::printf("%zu", processes.size());
    std::fflush(stdout);
  });
  EXPECT_EQ(run.out, "1");
}

}  // namespace
}  // namespace zel::platform
