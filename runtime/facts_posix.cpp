// POSIX: the time and the working folder.
#include "runtime/facts.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace zel::platform {

std::int64_t SecondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string WorkingFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    // Only ERANGE (buffer too short) retries, doubling 256, 512, ... until past 1 MiB; any other
    // failure yields an empty text.
    if (errno != ERANGE || folder.size() > (1u << 20)) return {};
    folder.resize(folder.size() * 2);
  }
  // Cuts the unused tail after getcwd's terminating null.
  folder.resize(folder.find('\0'));
  return folder;
}

}  // namespace zel::platform
