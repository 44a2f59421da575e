// The operating-system calls of the POSIX platform layer, gathered in one
// table. The platform layer makes these calls only through OsCallTable(), so
// a test can replace an entry and have the system answer as it cannot be made
// to on demand (an open refused for one access mode, a failing read), then
// put SystemCalls() back.
//
// Not part of the platform interface: only the POSIX platform sources and
// tests include this header.
#pragma once

#include <cstddef>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace zel::platform {

using SignalHandler = void (*)(int);

struct OsCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*stat)(const char* path, struct stat* info);
  int (*isatty)(int fd);
  // The pause's command, and the signal dispositions around it and at start.
  int (*system)(const char* command_line);
  SignalHandler (*signal)(int number, SignalHandler handler);
  int (*descriptor_flags)(int fd);  // fcntl(fd, F_GETFD): -1 with EBADF for a closed handle
  // The isolated runs and the files replaced whole.
  pid_t (*fork)();
  int (*pipe)(int fds[2]);  // both ends close on exec
  int (*socketpair)(int fds[2]);  // a local stream socket pair; both ends close on exec
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*kill)(pid_t pid, int signal);
  int (*getrlimit)(int resource, struct rlimit* limit);
  int (*open_mode)(const char* path, int flags, mode_t mode);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*fsync)(int fd);
};

// The real calls.
const OsCalls& SystemCalls();

// The table in use; SystemCalls() unless a test replaced entries. A plain
// global, so it can be used from a signal handler.
OsCalls& OsCallTable();

}  // namespace zel::platform
