// Isolated runs: a piece of work done apart from the caller, so that
// nothing it changes, and no way it ends (a stop, a run-time error report, a
// trap, a crash), reaches the caller or a later piece of work.
//
// Each run starts with standard input on the null device and its standard
// output and standard error captured; it may also write a result record to
// a channel of its own. The caller receives all three and how the run ended.
//
//   RunIsolated(names, options, RunOne, [&](std::size_t i, IsolatedRun&& run) { ... });
//
// On POSIX a run happens in a worker: a copy of the calling process (fork,
// no exec) that does one run after another for as long as each ends by
// returning from the body, so the body must find the state it needs
// untouched in the caller and must itself put back, at its start, whatever
// an earlier run in the same process changed. A run that ends in any other
// way (an exit, a trap, a crash, its time limit) ends its worker with it,
// and the next run gets a new one. Where there is no fork, a run is the
// program started again with a command line that IsolatedRunRequested
// recognises; the program then hands its body to RunAsIsolated. The body
// therefore receives only its argument text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::platform {

struct IsolatedRun {
  std::string out;      // what the run wrote to standard output
  std::string err;      // ... to standard error
  std::string result;   // ... to its result channel
  bool exited = false;  // it ended with an exit status (else a signal ended it)
  int status = 0;       // the exit status, or the number of the signal
  bool started = true;  // false when no process could be started
  bool timed_out = false;  // not finished within the time limit: ended
  std::string failure;  // why it could not be started, was ended or could not be followed
};

struct IsolationOptions {
  int parallel = 1;  // runs at a time at most (fewer when the system's limits say so)
  // The run of this index reads the caller's standard input instead of the
  // null device (none: npos).
  std::size_t standard_input_run = static_cast<std::size_t>(-1);
  double timeout_seconds = 0.0;  // a run not finished by then is ended; 0: no limit
  // Runs a worker does before a new one takes over (0: no limit; 1: a
  // process of its own for every run, as the tests compare against).
  std::size_t runs_per_worker = 0;
  // Handles of the caller's own files (a page or table being written) that
  // no run needs: closed where the runs start, so they take no descriptor
  // of the runs and are never written by one.
  std::vector<int> private_handles;
};

// The body of a run: works on `argument`, may send its result record with
// SendIsolatedResult, and ends the process itself or returns (which ends
// the run as exit status 0 would).
using IsolatedBody = void (*)(std::string_view argument);

// Appends bytes to the result channel of the run this process is; sent at
// once, so that nothing is lost however the run ends.
void SendIsolatedResult(std::string_view bytes);

// This process was started as an isolated run (never on POSIX).
bool IsolatedRunRequested();

// Runs the body for the argument this process was started with, then ends.
[[noreturn]] void RunAsIsolated(IsolatedBody body);

// Runs `body` once per argument and calls `done` in the calling process as
// each run ends (in any order). A run that cannot be started while others
// are running waits for one of them to end and is tried again; it fails
// only when it cannot be started with nothing else running. No run outlives
// the caller: each is ended when the caller ends, and SIGINT, SIGTERM or
// SIGHUP (Windows: the end of the process) ends every run, removes the
// files being replaced (ReplaceFile) and ends the caller by that signal.
void RunIsolated(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                 const std::function<void(std::size_t, IsolatedRun&&)>& done);

// The number of processors online (at least 1).
int ProcessorCount();

// True when both paths name one existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);

// True when writing both paths would write one file: one existing file, or,
// when neither exists yet, the same name in one folder.
bool SameTarget(const std::string& a, const std::string& b);

// A file replaced whole: written under a temporary name in its own folder
// and renamed over its path at the end, so that the old file survives any
// failure and no half-written file is ever seen under the name. Each
// function returns an empty text, or why it failed.
//
//   ReplacedFile page;
//   if (const std::string why = BeginReplacing("r.html", page); !why.empty()) ...   // before any work
//   AppendToReplacement(page, bytes); ... FinishReplacing(page);
struct ReplacedFile {
  std::string path, temporary;
  int handle = -1;
  int slot = -1;  // its place in the list of files removed when a signal ends the process
};
// Checks that `path` can be replaced (an ordinary file or none yet, never a
// directory or a device, whose name a rename would take over; its folder
// exists and takes a new file) by creating the temporary file.
std::string BeginReplacing(const std::string& path, ReplacedFile& file);
std::string AppendToReplacement(ReplacedFile& file, std::string_view bytes);
// Flushes the temporary file to the disk and renames it over the path.
std::string FinishReplacing(ReplacedFile& file);
// Removes the temporary file; the old file stays.
void AbandonReplacing(ReplacedFile& file);

// A data-file argument as the program takes it: on Windows, where the
// command interpreter leaves patterns to programs, a name with `*` or `?`
// becomes the files it matches, in name order, or stays as typed when it
// matches none; elsewhere (the shell has expanded them) itself.
std::vector<std::string> ExpandWildcards(const std::string& argument);

// The whole content of a file, or of standard input for "-". Returns an
// empty text, or why it could not be read.
std::string ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace zel::platform
