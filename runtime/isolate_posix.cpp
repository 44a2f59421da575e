// Isolated runs on POSIX: workers, each a forked copy of this process in a
// process group of its own, with pipes for its standard output and
// standard error and a socket pair that carries the runs to it and its
// result channel back.
//
// A fork per run costs more than most runs (about 0.1 ms and the copied
// pages the run then touches), so a worker does one run after another. Its
// runs are handed to it one at a time: the next only once the worker has
// said that the last one ended, and everything that run wrote to its pipes
// has been read, so that no byte of one run is taken for the next's. A run
// ends its worker unless its body returns: after an exit, a trap, a crash
// or its time limit, the next run starts in a new worker, a fresh copy of
// this process. What a body changes in its worker's memory it must put back
// at its start (isolate.h).
//
// The system calls go through the table of runtime/os_calls.h, so that
// tests can make a fork or a poll fail. Calls made only in the new process
// before it becomes the worker (dup2, setpgid, prctl, getppid) and the
// signal set-up stay direct: no test needs them to fail.
#include "runtime/isolate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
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

// A worker's descriptors in the process that follows it: the read ends of
// its standard output and error, and its end of the socket pair.
enum Channel { kOut, kErr, kControl, kChannels };

int g_result_handle = -1;  // in a worker: its end of the socket pair

// What a signal handler needs, in plain arrays: the process groups of the
// live workers and the temporary files to remove.
constexpr int kMaxLive = 256;
volatile pid_t g_live_groups[kMaxLive] = {};
constexpr int kMaxTemporaries = 4;
char g_temporaries[kMaxTemporaries][4096] = {};
volatile std::sig_atomic_t g_temporary_used[kMaxTemporaries] = {};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

namespace {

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

// How the process took each ending signal before the handlers came: a
// signal it was told to ignore (nohup, `trap '' HUP`) stays ignored, and
// the workers take each as the process did.
struct sigaction g_before[std::size(kEndingSignals)] = {};

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &g_before[i]);
    if (g_before[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    action.sa_mask = EndingSignals();
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void RestoreSignalsBefore() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &g_before[i], nullptr);
}

// What a worker sends back: chunks, each a 64-bit word (the payload's size
// times 256 plus the kind) and the payload.
enum ChunkKind : std::uint8_t { kResultBytes = 1, kRunEnded = 2 };
constexpr std::size_t kChunkHeader = sizeof(std::uint64_t);

// Async-signal-safe: a trap's report sends its frame through here.
bool SendChunk(ChunkKind kind, std::string_view payload) {
  const std::uint64_t header = (static_cast<std::uint64_t>(payload.size()) << 8) | kind;
  char small[4096];
  if (payload.size() <= sizeof small - kChunkHeader) {  // one write for the usual frame
    std::memcpy(small, &header, kChunkHeader);
    if (!payload.empty()) std::memcpy(small + kChunkHeader, payload.data(), payload.size());
    return WriteAll(g_result_handle, small, kChunkHeader + payload.size());
  }
  return WriteAll(g_result_handle, reinterpret_cast<const char*>(&header), kChunkHeader) &&
         WriteAll(g_result_handle, payload.data(), payload.size());
}

struct Worker {
  pid_t pid = -1;
  int fds[kChannels] = {-1, -1, -1};  // -1 once at end of input
  bool keeps_stdin = false;
  std::size_t runs = 0;  // runs handed to it
  bool busy = false;     // a run is under way: the fields below are its own
  std::size_t index = 0;
  Clock::time_point deadline = Clock::time_point::max();
  IsolatedRun run;
  std::string incoming;  // chunk bytes not yet taken

  bool Ended() const { return fds[kOut] < 0 && fds[kErr] < 0 && fds[kControl] < 0; }
};

void CloseAll(int (&fds)[kChannels][2]) {
  for (auto& pair : fds) {
    for (int& fd : pair) {
      if (fd >= 0) OsCallTable().close(fd);
      fd = -1;
    }
  }
}

// Reads one argument handed to this worker; false when the caller has
// closed its end or is gone.
bool ReceiveArgument(int channel, std::string& argument) {
  auto take = [channel](char* into, std::size_t count) {
    while (count > 0) {
      const long n = Read(channel, into, count);
      if (n <= 0) return false;
      into += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  };
  std::uint64_t size = 0;
  if (!take(reinterpret_cast<char*>(&size), sizeof size)) return false;
  argument.resize(static_cast<std::size_t>(size));
  return take(argument.data(), argument.size());
}

[[noreturn]] void EndRunByException(std::string_view words) {
  WriteAll(kStderr, words);
  Exit(ExitStatus::kRuntimeError);
}

// In the new process: a process group of its own, ended with its caller,
// standard input from the null device (or the caller's own), output and
// error into the pipes, no descriptor of another worker kept open (its
// pipes would then never report their end); then one run after another.
[[noreturn]] void BecomeWorker(int (&fds)[kChannels][2], const std::vector<Worker>& others, IsolatedBody body,
                               bool keep_stdin, const std::vector<int>& private_handles, pid_t caller) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != caller) _exit(StatusNumber(ExitStatus::kStopAfterError));  // the caller is already gone
  for (const Worker& other : others) {
    for (int fd : other.fds) {
      if (fd >= 0) close(fd);
    }
  }
  for (int fd : private_handles) close(fd);
  // The descriptors this process does not keep are closed first, so that
  // the null device finds one free under a tight limit.
  dup2(fds[kOut][1], kStdout);
  dup2(fds[kErr][1], kStderr);
  g_result_handle = fds[kControl][1];
  for (int channel = 0; channel < kChannels; ++channel) {
    close(fds[channel][0]);
    if (channel != kControl) close(fds[channel][1]);
  }
  if (!keep_stdin) {
    int null = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null >= 0 && null != kStdin) {
      dup2(null, kStdin);
      close(null);
    }
  }
  // An exception never leaves the worker: it would unwind into the copy of
  // the caller's code above, which would end the other runs and remove the
  // caller's files. It ends this run with a word on standard error.
  try {
    std::string argument;
    while (ReceiveArgument(g_result_handle, argument)) {
      body(argument);
      EndRunInWorker(ExitStatus::kNormal);
      if (!SendChunk(kRunEnded, {})) break;
    }
  } catch (const std::bad_alloc&) {
    EndRunByException("zelvantor: out of memory\n");
  } catch (...) {
    EndRunByException("zelvantor: the run ended with an unexpected error\n");
  }
  _exit(StatusNumber(ExitStatus::kNormal));
}

// Starts a worker; returns 0, or the error that kept it from starting.
int Start(Worker& worker, std::vector<Worker>& others, IsolatedBody body, const std::vector<int>& private_handles) {
  int fds[kChannels][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (int channel = 0; channel < kChannels; ++channel) {
    const int made = channel == kControl ? OsCallTable().socketpair(fds[channel]) : OsCallTable().pipe(fds[channel]);
    if (made != 0) {
      const int error = errno;
      CloseAll(fds);
      return error;
    }
  }
  const pid_t caller = getpid();
  // The ending signals wait while the new process is set up: until it has
  // its own handlers it holds the caller's, which would end the other runs.
  const sigset_t ending = EndingSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const pid_t pid = OsCallTable().fork();
  if (pid == 0) {
    RestoreSignalsBefore();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    BecomeWorker(fds, others, body, worker.keeps_stdin, private_handles, caller);
  }
  const int error = errno;
  if (pid > 0) setpgid(pid, pid);  // also here: a signal may come before the worker has done it
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    CloseAll(fds);
    return error;
  }
  worker.pid = pid;
  for (int channel = 0; channel < kChannels; ++channel) {
    OsCallTable().close(fds[channel][1]);
    worker.fds[channel] = fds[channel][0];
  }
  return 0;
}

void CloseChannel(Worker& worker, int channel) {
  if (worker.fds[channel] >= 0) OsCallTable().close(worker.fds[channel]);
  worker.fds[channel] = -1;
}

void CloseAllChannels(Worker& worker) {
  for (int channel = 0; channel < kChannels; ++channel) CloseChannel(worker, channel);
}

// Takes the complete chunks from the front of what the worker sent; true
// when one said that its run ended.
bool TakeChunks(Worker& worker) {
  bool ended = false;
  std::size_t at = 0;
  while (worker.incoming.size() - at >= kChunkHeader) {
    std::uint64_t header = 0;
    std::memcpy(&header, worker.incoming.data() + at, kChunkHeader);
    const std::uint64_t size = header >> 8;
    if (worker.incoming.size() - at - kChunkHeader < size) break;
    const std::string_view payload(worker.incoming.data() + at + kChunkHeader, static_cast<std::size_t>(size));
    if ((header & 0xff) == kResultBytes && worker.busy) worker.run.result.append(payload);
    if ((header & 0xff) == kRunEnded) ended = true;
    at += kChunkHeader + static_cast<std::size_t>(size);
  }
  worker.incoming.erase(0, at);
  return ended;
}

// Reads what one descriptor has; closes it at end of input. Bytes that come
// while no run is under way (none should) are dropped.
void Drain(Worker& worker, int channel) {
  char buffer[65536];
  const ssize_t n = OsCallTable().read(worker.fds[channel], buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    CloseChannel(worker, channel);
    return;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  if (channel == kControl) {
    worker.incoming.append(bytes);
  } else if (worker.busy) {
    (channel == kOut ? worker.run.out : worker.run.err).append(bytes);
  }
}

// Reads whatever the pipe holds now, without waiting: after a worker said
// its run ended, all that run wrote is there.
void DrainWaiting(Worker& worker, int channel) {
  while (worker.fds[channel] >= 0) {
    pollfd polled{worker.fds[channel], POLLIN, 0};
    if (OsCallTable().poll(&polled, 1, 0) <= 0 || polled.revents == 0) return;
    Drain(worker, channel);
  }
}

void Reap(Worker& worker) {
  int status = 0;
  while (OsCallTable().waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  worker.run.exited = WIFEXITED(status);
  worker.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Ends a worker at once (its whole process group) and waits for it.
void Retire(Worker& worker) {
  OsCallTable().kill(-worker.pid, SIGKILL);
  CloseAllChannels(worker);
  Reap(worker);
}

// Hands a run to an idle worker; false when the worker is gone.
bool Hand(Worker& worker, std::size_t index, const std::string& argument, double timeout_seconds) {
  FrameWriter message;
  message.Text(argument);
  if (!WriteAll(worker.fds[kControl], message.bytes)) return false;
  worker.busy = true;
  worker.index = index;
  worker.run = IsolatedRun{};
  ++worker.runs;
  worker.deadline = Clock::time_point::max();
  if (timeout_seconds > 0.0) {
    worker.deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
  }
  return true;
}

// The workers, at most `wanted`, that the descriptor limit leaves room
// for: each holds three descriptors here while it lives and six while it
// starts. The free slots below the limit are counted (descriptors already
// open, some inherited, which a run may name, such as /dev/fd/3, take
// theirs), but only until there is room for all that are wanted.
int DescriptorCap(int wanted) {
  struct rlimit limit {};
  if (OsCallTable().getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t needed = 3 * static_cast<rlim_t>(wanted) + 3;
  rlim_t free = 0;
  for (rlim_t fd = 0; fd < limit.rlim_cur && free < needed; ++fd) {
    free += OsCallTable().descriptor_flags(static_cast<int>(fd)) == -1 ? 1 : 0;
  }
  return static_cast<int>(std::clamp<rlim_t>(free >= 3 ? (free - 3) / 3 : 0, 1, static_cast<rlim_t>(wanted)));
}

// The workers a process limit can ever allow: the limit counts every
// process of the user, the batch and this process among them. (How many
// others there are is unknown; a start refused at the limit waits.)
int ProcessCap() {
  struct rlimit limit {};
  if (OsCallTable().getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(kMaxLive)) {
    return kMaxLive;
  }
  return std::max(1, static_cast<int>(limit.rlim_cur) - 2);
}

// The start failures that a run ending clears.
bool Transient(int error) { return error == EAGAIN || error == EMFILE || error == ENFILE || error == ENOMEM; }

int PollTimeout(const std::vector<Worker>& workers) {
  Clock::time_point next = Clock::time_point::max();
  for (const Worker& worker : workers) {
    if (worker.busy) next = std::min(next, worker.deadline);
  }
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

class LiveWorkers {
 public:
  explicit LiveWorkers(std::vector<Worker>& workers) : workers_(workers) {}
  // However the caller leaves (an exception too), no worker is left behind.
  ~LiveWorkers() {
    for (Worker& worker : workers_) Retire(worker);
    workers_.clear();
    Publish();
  }
  void Publish() {
    for (int i = 0; i < kMaxLive; ++i) {
      g_live_groups[i] = i < static_cast<int>(workers_.size()) ? workers_[static_cast<std::size_t>(i)].pid : 0;
    }
  }

 private:
  std::vector<Worker>& workers_;
};

}  // namespace

void RunIsolatedHere(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                     const std::function<void(std::size_t, IsolatedRun&&)>& done) {
  InstallSignalHandlers();
  OsCallTable().signal(SIGPIPE, SIG_IGN);  // a worker that is gone fails a write instead
  const int wanted = std::clamp(options.parallel, 1, kMaxLive);
  const auto parallel = static_cast<std::size_t>(std::clamp(std::min(DescriptorCap(wanted), ProcessCap()), 1, kMaxLive));
  std::vector<Worker> workers;
  LiveWorkers guard(workers);
  std::vector<pollfd> polled;
  std::size_t next = 0;
  int tries = 0;  // starts that failed with nothing else running
  auto finish = [&](Worker& worker) {
    worker.busy = false;
    done(worker.index, std::move(worker.run));
  };
  auto remove = [&](std::size_t i) {
    workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
    guard.Publish();
  };
  auto any_busy = [&] { return std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.busy; }); };
  while (next < arguments.size() || any_busy()) {
    // Hand out runs: to an idle worker, or to a new one while there is room.
    // The run that reads the caller's standard input gets a worker of its own.
    while (next < arguments.size()) {
      const bool reads_stdin = next == options.standard_input_run;
      auto idle = std::find_if(workers.begin(), workers.end(), [&](const Worker& w) {
        return !w.busy && !w.keeps_stdin && !reads_stdin && w.fds[kControl] >= 0;
      });
      if (idle == workers.end()) {
        if (workers.size() >= parallel) {
          // Full: an idle worker that cannot take this run makes room for one that can.
          const auto spare = std::find_if(workers.begin(), workers.end(), [](const Worker& w) { return !w.busy; });
          if (spare == workers.end()) break;
          Retire(*spare);
          remove(static_cast<std::size_t>(spare - workers.begin()));
        }
        Worker worker;
        worker.keeps_stdin = reads_stdin;
        const int error = Start(worker, workers, body, options.private_handles);
        if (error != 0) {
          // A limit that a running file frees when it ends: wait for it.
          if (Transient(error) && !workers.empty()) break;
          // Nothing else runs: a moment for the system, then this file fails.
          if (Transient(error) && ++tries < 5) {
            usleep(20000);
            continue;
          }
          tries = 0;
          IsolatedRun failed;
          failed.started = false;
          failed.failure = std::strerror(error);
          done(next++, std::move(failed));
          continue;
        }
        tries = 0;
        workers.push_back(std::move(worker));
        guard.Publish();
        idle = workers.end() - 1;
      }
      if (!Hand(*idle, next, arguments[next], options.timeout_seconds)) {
        Retire(*idle);  // gone while idle: the run goes to another worker
        remove(static_cast<std::size_t>(idle - workers.begin()));
        continue;
      }
      ++next;
    }
    if (workers.empty()) continue;

    polled.clear();
    for (const Worker& worker : workers) {
      for (int fd : worker.fds) {
        if (fd >= 0) polled.push_back({fd, POLLIN, 0});
      }
    }
    const int ready = OsCallTable().poll(polled.data(), polled.size(), PollTimeout(workers));
    if (ready < 0 && errno != EINTR) {
      // The runs can no longer be followed: each ends with what it sent.
      const std::string why = std::string("the batch could not wait for this run: ") + std::strerror(errno);
      for (Worker& worker : workers) {
        OsCallTable().kill(-worker.pid, SIGKILL);
        CloseAllChannels(worker);
        worker.run.failure = why;
      }
    } else if (ready > 0) {
      std::size_t k = 0;
      for (Worker& worker : workers) {
        for (int channel = 0; channel < kChannels; ++channel) {
          if (worker.fds[channel] < 0) continue;
          if (polled[k++].revents != 0) Drain(worker, channel);
        }
      }
    }
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < workers.size();) {
      Worker& worker = workers[i];
      if (TakeChunks(worker) && worker.busy) {
        // The run returned: its output is complete once the pipes are read.
        DrainWaiting(worker, kOut);
        DrainWaiting(worker, kErr);
        worker.run.exited = true;
        worker.run.status = StatusNumber(ExitStatus::kNormal);
        finish(worker);
        const bool spent = options.runs_per_worker > 0 && worker.runs >= options.runs_per_worker;
        if (worker.keeps_stdin || spent) {
          Retire(worker);
          remove(i);
          continue;
        }
      }
      if (worker.busy && now >= worker.deadline && !worker.run.timed_out) {
        // Too late: the worker's whole group ends, and what the run sent so far counts.
        OsCallTable().kill(-worker.pid, SIGKILL);
        CloseAllChannels(worker);
        worker.run.timed_out = true;
        worker.run.failure = "not finished within " + SecondsText(options.timeout_seconds) + " s: ended";
      }
      if (!worker.Ended()) {
        ++i;
        continue;
      }
      // The worker ended: with the run it was doing, if any.
      Reap(worker);
      if (worker.busy) finish(worker);
      remove(i);
    }
  }
}

void SendIsolatedResult(std::string_view bytes) {
  if (g_result_handle >= 0) SendChunk(kResultBytes, bytes);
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

std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return OsCallTable().stat(path.c_str(), &info) == 0;
}

}  // namespace

bool SameTarget(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const bool a_exists = Exists(a), b_exists = Exists(b);
  if (a_exists || b_exists) return a_exists && b_exists && SameFile(a, b);
  const auto [a_folder, a_name] = FolderAndName(a);
  const auto [b_folder, b_name] = FolderAndName(b);
  return a_name == b_name && SameFile(a_folder.empty() ? "." : a_folder, b_folder.empty() ? "." : b_folder);
}

std::string BeginReplacing(const std::string& path, ReplacedFile& file) {
  struct stat info {};
  if (OsCallTable().stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "not an ordinary file";
  }
  const auto [folder, base] = FolderAndName(path);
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
