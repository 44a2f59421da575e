// Windows: the time, the working folder and an ordinary file's bytes.
#include "runtime/facts.h"

#include <windows.h>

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
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(written), nullptr, 0, nullptr, nullptr);
  std::string folder(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(written), folder.data(), size, nullptr, nullptr);
  return folder;
}

bool ReadOrdinaryFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Names that are not UTF-8 are not read here (the digest is then not given).
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (count <= 0) return false;
  std::wstring name(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), name.data(), count);
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool complete = false;
  if (GetFileType(file) == FILE_TYPE_DISK) {
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) break;
      if (got == 0) {
        complete = true;
        break;
      }
      bytes.append(buffer, got);
    }
  }
  CloseHandle(file);
  if (!complete) bytes.clear();
  return complete;
}

}  // namespace zel::platform
