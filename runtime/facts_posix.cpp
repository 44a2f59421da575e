// POSIX: the time, the working folder and an ordinary file's bytes.
#include "runtime/facts.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/os_calls.h"

namespace zel::platform {

std::int64_t SecondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string WorkingFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE || folder.size() > (1u << 20)) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder;
}

bool ReadOrdinaryFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const OsCalls& os = OsCallTable();
  struct stat info {};
  if (os.stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = os.open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  bool complete = false;
  for (;;) {
    const ssize_t count = os.read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      complete = count == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  os.close(fd);
  if (!complete) bytes.clear();
  return complete;
}

}  // namespace zel::platform
