// Windows: the time and the working folder.
#include "runtime/facts.h"

#include <windows.h>

#include "runtime/wide_win32.h"

namespace zel::platform {

std::int64_t SecondsSinceEpoch() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // 100 ns intervals since 1601-01-01; 11644473600 s lie between the epochs.
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
}

std::string WorkingFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring wide(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, wide.data());
  if (written == 0 || written >= length) return {};
  std::string folder;
  if (!Utf8Name(std::wstring_view(wide.data(), written), folder)) return {};
  return folder;
}

}  // namespace zel::platform
