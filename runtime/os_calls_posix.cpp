/*
 * Holds the real system calls as a constant table of capture-less lambdas, each converted to the
 * matching function pointer, and a writable copy through which the platform layer makes every
 * call. A test overwrites entries of the copy through OsCallTable() and restores them by assigning
 * SystemCalls() back to it. The pipe and socket pair entries set close-on-exec as they create the
 * descriptors, and getrlimit's resource is cast to whatever type RLIMIT_NOFILE has on the system.
 */
#include "runtime/os_calls.h"

#include <fcntl.h>

#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::platform {
namespace {

// Wrappers rather than the functions' own addresses: open is variadic, and
// the others may be inline wrappers in the system headers.
constexpr OsCalls kSystemCalls = {
    [](const char* path, int flags) { return ::open(path, flags); },
    [](int fd) { return ::close(fd); },
    [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
    [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
    [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); },
    [](const char* path, struct stat* info) { return ::stat(path, info); },
    [](int fd) { return ::isatty(fd); },
    [](const char* command_line) { return std::system(command_line); },
    [](int number, SignalHandler handler) -> SignalHandler { return std::signal(number, handler); },
    [](int fd) { return ::fcntl(fd, F_GETFD); },
    []() { return ::fork(); },
    [](int fds[2]) { return ::pipe2(fds, O_CLOEXEC); },
    [](int fds[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); },
    [](struct pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); },
    [](pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); },
    [](pid_t pid, int signal) { return ::kill(pid, signal); },
    [](int resource, struct rlimit* limit) { return ::getrlimit(static_cast<decltype(RLIMIT_NOFILE)>(resource), limit); },
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    [](int fd) { return ::fsync(fd); },
};

// Initialized from a constant expression, so the table is filled in before any dynamic initializer
// or signal handler can use it.
OsCalls g_calls = kSystemCalls;

}  // namespace

// The untouched originals, which a test copies back after replacing entries.
const OsCalls& SystemCalls() { return kSystemCalls; }

// A reference to the writable table: an entry changed here takes effect for every later call.
OsCalls& OsCallTable() { return g_calls; }

}  // namespace zel::platform
