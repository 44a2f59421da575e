// POSIX implementation of the platform layer.
#include "runtime/platform.h"
#include "runtime/test_seam.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/isolate_posix.h"
#include "runtime/os_calls.h"

namespace zel::platform {
namespace {

int g_argc = 0;
char** g_argv = nullptr;
EndHook g_end_hook = nullptr;
ExitObserver g_exit_observer = nullptr;
volatile std::sig_atomic_t g_end_hook_ran = 0;

OpenStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OpenStatus::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return OpenStatus::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return OpenStatus::kTooManyFiles;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
      return OpenStatus::kInvalidName;
    default:
      return OpenStatus::kOther;
  }
}

}  // namespace

bool IsTerminal(int handle) { return OsCallTable().isatty(handle) == 1; }

bool WriteAll(int handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = OsCallTable().write(handle, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long Read(int handle, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = OsCallTable().read(handle, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

OpenResult OpenExisting(const std::string& path) {
  if (path.find('\0') != std::string::npos) return {-1, OpenStatus::kInvalidName};
  struct stat info {};
  const bool seen = OsCallTable().stat(path.c_str(), &info) == 0;
  if (seen && S_ISDIR(info.st_mode)) return {-1, OpenStatus::kAccessDenied};
  // A pipe (a named pipe, a shell's process substitution, /dev/stdin on a
  // pipe) or a device is read, never written: a reader that is also a writer
  // of its pipe never sees its end. Writing only is opened without waiting,
  // so a pipe that nobody reads is refused instead of waited for.
  const bool regular = !seen || S_ISREG(info.st_mode);
  static constexpr int kFileModes[] = {O_RDWR, O_RDONLY, O_WRONLY};
  static constexpr int kPipeModes[] = {O_RDONLY, O_WRONLY | O_NONBLOCK};
  const std::span<const int> modes = regular ? std::span<const int>(kFileModes) : std::span<const int>(kPipeModes);
  int last_error = 0;
  for (int mode : modes) {
    int fd = OsCallTable().open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return {fd, OpenStatus::kOk};
    last_error = errno;
    // Only a refusal of the access mode is worth another try.
    if (last_error != EACCES && last_error != EPERM && last_error != EROFS && last_error != ETXTBSY) break;
  }
  return {-1, StatusFromErrno(last_error)};
}

bool Rewind(int handle) { return OsCallTable().lseek(handle, 0, SEEK_SET) == 0; }

void Close(int handle) {
  if (handle > platform::kStderr) OsCallTable().close(handle);
}

int CreateTemporaryNear(const std::string& path, std::string& why) {
  const std::string folder = FolderAndName(path).first;
  std::string name = (folder.empty() ? std::string("./") : folder) + ".zelvantor-XXXXXX";
  // The file has a name only between these two calls; a signal that ends
  // the process waits until it has none, so no name is ever left behind.
  const sigset_t ending = EndingSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) unlink(name.c_str());  // the open handle keeps the file until it is closed
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    why = std::strerror(error);
    return -1;
  }
  return fd;
}

void PrepareProcess() {
  // A standard handle closed at start is opened on the null device, so that
  // the data file, opened later, cannot take its number and receive console
  // output or an error report.
  for (int handle : {kStdin, kStdout, kStderr}) {
    if (OsCallTable().descriptor_flags(handle) == -1 && errno == EBADF) OsCallTable().open("/dev/null", O_RDWR | O_NOCTTY);
  }
  // A write to a reader that went away, or beyond the file-size limit,
  // fails instead of ending the process without a word.
  OsCallTable().signal(SIGPIPE, SIG_IGN);
  OsCallTable().signal(SIGXFSZ, SIG_IGN);
}

void SetArguments(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
}

int ArgumentCount() { return g_argc > 1 ? g_argc - 1 : 0; }

std::string_view Argument(int index) {
  if (index < 1 || index >= g_argc || g_argv == nullptr || g_argv[index] == nullptr) return {};
  return g_argv[index];
}

void RunCommand(const std::string& command_line) {
  // system() runs /bin/sh -c; its status is of no interest to the caller.
  // The command gets the default broken-pipe and file-size behaviour, not ours.
  auto previous_pipe = OsCallTable().signal(SIGPIPE, SIG_DFL);
  auto previous_size = OsCallTable().signal(SIGXFSZ, SIG_DFL);
  [[maybe_unused]] int status = OsCallTable().system(command_line.c_str());
  OsCallTable().signal(SIGXFSZ, previous_size);
  OsCallTable().signal(SIGPIPE, previous_pipe);
}

void SetProcessEndHook(EndHook hook) {
  g_end_hook = hook;
  g_end_hook_ran = 0;
}

void RunProcessEndHook() {
  if (g_end_hook_ran) return;
  g_end_hook_ran = 1;
  if (g_end_hook != nullptr) g_end_hook();
}

void SetExitObserver(ExitObserver observer) { g_exit_observer = observer; }

void Exit(ExitStatus status) { ExitWithCode(StatusNumber(status)); }

void EndRunInWorker(ExitStatus status) {
  RunProcessEndHook();
  if (g_exit_observer != nullptr) g_exit_observer(status);
  g_exit_observer = nullptr;
  g_end_hook_ran = 0;
}

void ExitWithCode(int code) {
  RunProcessEndHook();
  if (g_exit_observer != nullptr) g_exit_observer(static_cast<ExitStatus>(code));
  _exit(code);
}

}  // namespace zel::platform
