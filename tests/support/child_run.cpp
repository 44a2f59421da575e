/*
 * Runs a test body in a forked child through RunWithPipes and returns the bytes it wrote to
 * standard output and standard error, plus its exit status or terminating signal. Before the body
 * runs, the child gets an argument list of "zelvantor" plus any requested arguments, and its
 * console state is reset. RunUntilStop wraps a body so that, if it returns, the child ends through
 * ExitWithCode(10).
 */
#include "tests/support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include "recio/console.h"
#include "runtime/platform.h"
#include "tests/support/pipes.h"
#include "tests/support/seams.h"
#include "runtime/test_seam.h"

namespace zel::test {

ChildRun RunInChild(const std::function<void()>& body, const ChildOptions& options) {
  Finished finished = RunWithPipes(
      [&] {
        // Static, so the strings and pointers handed to SetArguments stay valid for the rest of
        // the child's life.
        static std::vector<std::string> args_storage;
        static std::vector<char*> argv;
        args_storage = {"zelvantor"};
        if (options.arguments) args_storage.insert(args_storage.end(), options.arguments->begin(), options.arguments->end());
        argv.clear();
        for (auto& a : args_storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        platform::SetArguments(static_cast<int>(args_storage.size()), argv.data());
        recio::ResetConsole();  // decide terminal sharing for the child's own handles
        body();
        // Without process_end, the console is flushed by hand and _exit skips the process's exit
        // handlers.
        if (options.process_end) platform::ExitWithCode(0);
        recio::ConsoleFlush();
        _exit(0);
      },
      options.stdin_bytes);
  ChildRun run;
  run.out = std::move(finished.out);
  run.err = std::move(finished.err);
  // At most one of status and signal is set, depending on whether the child exited or was killed.
  if (WIFEXITED(finished.wait_status)) run.status = WEXITSTATUS(finished.wait_status);
  if (WIFSIGNALED(finished.wait_status)) run.signal = WTERMSIG(finished.wait_status);
  return run;
}

ChildRun RunUntilStop(const std::function<void()>& body) {
  return RunInChild([&body] {
    body();
    platform::ExitWithCode(10);
  });
}

}  // namespace zel::test
