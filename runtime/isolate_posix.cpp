// Isolated runs on POSIX: one forked copy of this process per run, in a
// process group of its own, with pipes for its standard output, standard
// error and result channel.
//
// The system calls go through the table of runtime/os_calls.h, so that
// tests can make a fork or a poll fail. Calls made only in the new process
// before it becomes the run (dup2, setpgid, prctl, getppid) and the signal
// set-up stay direct: no test needs them to fail.
#include "runtime/isolate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/isolate_posix.h"
#include "runtime/os_calls.h"
#include "runtime/platform.h"

namespace zel::platform {
namespace {

using Clock = std::chrono::steady_clock;

enum Channel { kOut, kErr, kResult, kChannels };

int g_result_handle = -1;  // in a run: the write end of its result channel

// What a signal handler needs, in plain arrays: the process groups of the
// live runs and the temporary files to remove.
constexpr int kMaxLive = 256;
volatile pid_t g_live_groups[kMaxLive] = {};
constexpr int kMaxTemporaries = 4;
char g_temporaries[kMaxTemporaries][4096] = {};
volatile std::sig_atomic_t g_temporary_used[kMaxTemporaries] = {};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends every run and removes the temporary files, then ends the process by
// the same signal, so that its parent sees how it ended.
void EndBySignal(int signal) {
  for (volatile pid_t& group : g_live_groups) {
    if (group > 0) OsCallTable().kill(-group, SIGKILL);
  }
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i]) OsCallTable().unlink(g_temporaries[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

struct Live {
  std::size_t index = 0;
  pid_t pid = -1;
  int fds[kChannels] = {-1, -1, -1};  // read ends, -1 once at end of input
  Clock::time_point deadline = Clock::time_point::max();
  IsolatedRun run;

  std::string& Sink(int channel) { return channel == kOut ? run.out : channel == kErr ? run.err : run.result; }
  bool Drained() const { return fds[kOut] < 0 && fds[kErr] < 0 && fds[kResult] < 0; }
};

void CloseAll(int (&fds)[kChannels][2]) {
  for (auto& pair : fds) {
    for (int& fd : pair) {
      if (fd >= 0) OsCallTable().close(fd);
      fd = -1;
    }
  }
}

// In the new process: a process group of its own, ended with its caller,
// standard input from the null device (or the caller's own), output and
// error into the pipes, no descriptor of another run kept open (its pipes
// would then never report their end).
[[noreturn]] void BecomeRun(int (&fds)[kChannels][2], const std::vector<Live>& others, IsolatedBody body,
                            std::string_view argument, bool keep_stdin, pid_t caller) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != caller) _exit(StatusNumber(ExitStatus::kStopAfterError));  // the caller is already gone
  for (const Live& other : others) {
    for (int fd : other.fds) {
      if (fd >= 0) close(fd);
    }
  }
  if (!keep_stdin) {
    int null = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null >= 0 && null != kStdin) {
      dup2(null, kStdin);
      close(null);
    }
  }
  dup2(fds[kOut][1], kStdout);
  dup2(fds[kErr][1], kStderr);
  g_result_handle = fds[kResult][1];
  for (int channel = 0; channel < kChannels; ++channel) {
    close(fds[channel][0]);
    if (channel != kResult) close(fds[channel][1]);
  }
  body(argument);
  Exit(ExitStatus::kNormal);
}

// Starts a run; returns 0, or the error that kept it from starting.
int Start(Live& live, std::vector<Live>& others, IsolatedBody body, std::string_view argument, bool keep_stdin) {
  int fds[kChannels][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (auto& pair : fds) {
    if (OsCallTable().pipe(pair) != 0) {
      const int error = errno;
      CloseAll(fds);
      return error;
    }
  }
  const pid_t caller = getpid();
  // The ending signals wait while the new process is set up: until it has
  // its own handlers it holds the caller's, which would end the other runs.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signal : kEndingSignals) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const pid_t pid = OsCallTable().fork();
  if (pid == 0) {
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    BecomeRun(fds, others, body, argument, keep_stdin, caller);
  }
  const int error = errno;
  if (pid > 0) setpgid(pid, pid);  // also here: a signal may come before the run has done it
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    CloseAll(fds);
    return error;
  }
  live.pid = pid;
  for (int channel = 0; channel < kChannels; ++channel) {
    OsCallTable().close(fds[channel][1]);
    live.fds[channel] = fds[channel][0];
  }
  return 0;
}

// Reads what one descriptor has; closes it at end of input.
void Drain(Live& live, int channel) {
  char buffer[65536];
  const ssize_t n = OsCallTable().read(live.fds[channel], buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    OsCallTable().close(live.fds[channel]);
    live.fds[channel] = -1;
    return;
  }
  live.Sink(channel).append(buffer, static_cast<std::size_t>(n));
}

void CloseReadEnds(Live& live) {
  for (int& fd : live.fds) {
    if (fd >= 0) OsCallTable().close(fd);
    fd = -1;
  }
}

void Reap(Live& live) {
  int status = 0;
  while (OsCallTable().waitpid(live.pid, &status, 0) < 0 && errno == EINTR) {
  }
  live.run.exited = WIFEXITED(status);
  live.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The runs a descriptor limit leaves room for: each holds three pipe ends
// here while it lives and six while it starts; a few stay for the batch's
// own files.
int DescriptorCap() {
  struct rlimit limit {};
  if (OsCallTable().getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxLive;
  const long spare = static_cast<long>(limit.rlim_cur) - 16;
  return static_cast<int>(std::clamp(spare / 3, 1L, static_cast<long>(kMaxLive)));
}

// The start failures that a run ending clears.
bool Transient(int error) { return error == EAGAIN || error == EMFILE || error == ENFILE || error == ENOMEM; }

int PollTimeout(const std::vector<Live>& live) {
  Clock::time_point next = Clock::time_point::max();
  for (const Live& run : live) next = std::min(next, run.deadline);
  if (next == Clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
}

std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

class LiveRuns {
 public:
  explicit LiveRuns(std::vector<Live>& live) : live_(live) {}
  // However the caller leaves (an exception too), no run is left behind.
  ~LiveRuns() {
    for (Live& run : live_) {
      OsCallTable().kill(-run.pid, SIGKILL);
      CloseReadEnds(run);
      Reap(run);
    }
    live_.clear();
    Publish();
  }
  void Publish() {
    for (int i = 0; i < kMaxLive; ++i) {
      g_live_groups[i] = i < static_cast<int>(live_.size()) ? live_[static_cast<std::size_t>(i)].pid : 0;
    }
  }

 private:
  std::vector<Live>& live_;
};

}  // namespace

void RunIsolatedHere(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                 const std::function<void(std::size_t, IsolatedRun&&)>& done) {
  InstallSignalHandlers();
  const std::size_t parallel =
      static_cast<std::size_t>(std::clamp(std::min(options.parallel, DescriptorCap()), 1, kMaxLive));
  std::vector<Live> live;
  LiveRuns guard(live);
  std::vector<pollfd> polled;
  std::size_t next = 0;
  int tries = 0;  // starts of the next file that failed with nothing else running
  auto finish = [&](std::size_t i) {
    Live run = std::move(live[i]);
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    guard.Publish();
    done(run.index, std::move(run.run));
  };
  while (next < arguments.size() || !live.empty()) {
    while (live.size() < parallel && next < arguments.size()) {
      Live run;
      run.index = next;
      const int error = Start(run, live, body, arguments[next], next == options.standard_input_run);
      if (error == 0) {
        tries = 0;
        if (options.timeout_seconds > 0.0) {
          run.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(options.timeout_seconds));
        }
        live.push_back(std::move(run));
        guard.Publish();
        ++next;
        continue;
      }
      // A limit that a running file frees when it ends: wait for it.
      if (Transient(error) && !live.empty()) break;
      // Nothing else runs: a moment for the system, then this file fails.
      if (Transient(error) && ++tries < 5) {
        usleep(20000);
        continue;
      }
      tries = 0;
      run.run.started = false;
      run.run.failure = std::strerror(error);
      done(next++, std::move(run.run));
    }
    if (live.empty()) continue;

    polled.clear();
    for (const Live& run : live) {
      for (int fd : run.fds) {
        if (fd >= 0) polled.push_back({fd, POLLIN, 0});
      }
    }
    const int ready = OsCallTable().poll(polled.data(), polled.size(), PollTimeout(live));
    if (ready < 0 && errno != EINTR) {
      // The runs can no longer be followed: each ends with what it sent.
      const std::string why = std::string("the batch could not wait for this run: ") + std::strerror(errno);
      for (Live& run : live) {
        OsCallTable().kill(-run.pid, SIGKILL);
        CloseReadEnds(run);
        run.run.failure = why;
      }
    } else if (ready > 0) {
      std::size_t k = 0;
      for (Live& run : live) {
        for (int channel = 0; channel < kChannels; ++channel) {
          if (run.fds[channel] < 0) continue;
          if (polled[k++].revents != 0) Drain(run, channel);
        }
      }
    }
    const Clock::time_point now = Clock::now();
    for (Live& run : live) {
      if (now < run.deadline || run.run.timed_out) continue;
      // Too late: the run's whole group ends, and what it sent so far counts.
      OsCallTable().kill(-run.pid, SIGKILL);
      CloseReadEnds(run);
      run.run.timed_out = true;
      run.run.failure = "not finished within " + SecondsText(options.timeout_seconds) + " s: ended";
    }
    for (std::size_t i = 0; i < live.size();) {
      if (!live[i].Drained()) {
        ++i;
        continue;
      }
      Reap(live[i]);
      finish(i);
    }
  }
}

void SendIsolatedResult(std::string_view bytes) {
  if (g_result_handle >= 0) WriteAll(g_result_handle, bytes.data(), bytes.size());
}

// A forked run needs no command line of its own.
bool IsolatedRunRequested() { return false; }

void RunAsIsolated(IsolatedBody) { Exit(ExitStatus::kStopAfterError); }

int ProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : static_cast<int>(count);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return OsCallTable().stat(a.c_str(), &sa) == 0 && OsCallTable().stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string BeginReplacing(const std::string& path, ReplacedFile& file) {
  struct stat info {};
  if (OsCallTable().stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  int slot = 0;
  while (slot < kMaxTemporaries && g_temporary_used[slot]) ++slot;
  if (slot == kMaxTemporaries) return std::strerror(EMFILE);
  for (int attempt = 0;; ++attempt) {
    const std::string temporary =
        folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    const int fd = OsCallTable().open_mode(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) return std::strerror(errno);
    if (temporary.size() >= sizeof g_temporaries[slot]) {
      OsCallTable().close(fd);
      OsCallTable().unlink(temporary.c_str());
      return std::strerror(ENAMETOOLONG);
    }
    std::memcpy(g_temporaries[slot], temporary.c_str(), temporary.size() + 1);
    g_temporary_used[slot] = 1;
    file = ReplacedFile{path, temporary, fd, slot};
    InstallSignalHandlers();
    return {};
  }
}

std::string AppendToReplacement(ReplacedFile& file, std::string_view bytes) {
  if (!WriteAll(file.handle, bytes)) return std::strerror(errno);  // WriteAll's failed write set it
  return {};
}

void AbandonReplacing(ReplacedFile& file) {
  if (file.handle >= 0) OsCallTable().close(file.handle);
  if (!file.temporary.empty()) OsCallTable().unlink(file.temporary.c_str());
  if (file.slot >= 0) g_temporary_used[file.slot] = 0;
  file = ReplacedFile{};
}

std::string FinishReplacing(ReplacedFile& file) {
  std::string why;
  if (OsCallTable().fsync(file.handle) != 0 && errno != EINVAL) why = std::strerror(errno);
  if (why.empty() && OsCallTable().close(file.handle) != 0) why = std::strerror(errno);
  file.handle = -1;
  if (why.empty() && OsCallTable().rename(file.temporary.c_str(), file.path.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) {
    AbandonReplacing(file);
    return why;
  }
  if (file.slot >= 0) g_temporary_used[file.slot] = 0;
  file = ReplacedFile{};
  return {};
}

std::vector<std::string> ExpandWildcards(const std::string& argument) { return {argument}; }

std::string ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = kStdin;
  if (path != "-") {
    fd = OsCallTable().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::strerror(errno);
  }
  char buffer[65536];
  std::string why;
  for (;;) {
    const long n = Read(fd, buffer, sizeof buffer);
    if (n < 0) why = std::strerror(errno);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != kStdin) OsCallTable().close(fd);
  return why;
}

}  // namespace zel::platform
