// Isolated runs on Windows, which has no fork: each run is this program
// started again as "PROGRAM --isolated-run HANDLE xHEX", where HANDLE is the
// inherited write end of its result channel in decimal and HEX the
// argument's bytes in hexadecimal (no quoting rule of the command line can
// alter them). Its standard input is the null device (or the caller's own)
// and its standard output and error are pipes; a few worker threads each
// start one run at a time and read its three pipes, and the calling thread
// reports the runs as they end. Every run belongs to one job object that
// ends its processes when the caller ends, however it ends.
#include "runtime/isolate.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/platform.h"
#include "runtime/wide_win32.h"

namespace zel::platform {
namespace {

constexpr std::string_view kOption = "--isolated-run";
HANDLE g_result = INVALID_HANDLE_VALUE;  // in a run: its result channel

// Why a name has no wide form (WideName refused it).
constexpr const char* kUnconvertible = "the name is neither UTF-8 nor text of the console's code page";

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

std::string ErrorText(const char* what, DWORD error) { return std::string(what) + " (error " + std::to_string(error) + ")"; }

void ReadToEnd(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) sink.append(buffer, count);
  CloseHandle(pipe);
}

// The job every run belongs to; closed only by the end of this process,
// which then ends every run still in it.
HANDLE RunJob() {
  static const HANDLE job = [] {
    const HANDLE h = CreateJobObjectW(nullptr, nullptr);
    if (h == nullptr) return h;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return h;
  }();
  return job;
}

// Only one run is started at a time: its pipe ends are inheritable just
// while CreateProcess runs and are closed in this process right after, so
// no other run inherits them (its pipes would then never report their end).
std::mutex g_start;

IsolatedRun RunOne(const std::wstring& program, std::string_view argument, bool own_stdin, double timeout_seconds) {
  IsolatedRun run;
  HANDLE read_end[3] = {}, write_end[3] = {};
  HANDLE input = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process{};
  {
    std::lock_guard<std::mutex> lock(g_start);
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = ok && CreatePipe(&read_end[i], &write_end[i], nullptr, 0);
    if (own_stdin) {
      ok = ok && DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), &input, 0,
                                 TRUE, DUPLICATE_SAME_ACCESS);
    } else {
      input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ok = ok && input != nullptr && input != INVALID_HANDLE_VALUE;
    if (ok) {
      for (HANDLE h : {write_end[0], write_end[1], write_end[2], input}) {
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
      }
      static const char kHex[] = "0123456789abcdef";
      std::wstring line = L"\"" + program + L"\" " + std::wstring(kOption.begin(), kOption.end()) + L" " +
                          std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end[2])) + L" x";
      for (unsigned char byte : argument) {
        line += static_cast<wchar_t>(kHex[byte >> 4]);
        line += static_cast<wchar_t>(kHex[byte & 15]);
      }
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = input;
      startup.hStdOutput = write_end[0];
      startup.hStdError = write_end[1];
      // Started suspended, so that it is in the job before it does anything.
      ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &process) != 0;
      if (!ok) run.failure = ErrorText("the program could not be started", GetLastError());
    } else {
      run.failure = ErrorText("no pipe or input for the run", GetLastError());
    }
    for (HANDLE h : {write_end[0], write_end[1], write_end[2], input}) {
      if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    if (!ok) {
      for (HANDLE h : read_end) {
        if (h != nullptr) CloseHandle(h);
      }
      run.started = false;
      return run;
    }
  }
  if (RunJob() != nullptr) AssignProcessToJobObject(RunJob(), process.hProcess);
  ResumeThread(process.hThread);
  std::thread out([&] { ReadToEnd(read_end[0], run.out); });
  std::thread err([&] { ReadToEnd(read_end[1], run.err); });
  std::thread result([&] { ReadToEnd(read_end[2], run.result); });
  const DWORD wait = timeout_seconds > 0.0 ? static_cast<DWORD>(std::min(timeout_seconds * 1000.0, 4.0e9)) : INFINITE;
  if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
    // Too late (a device that never ends, a pipe nobody writes): ended, and
    // what it sent so far counts.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    run.timed_out = true;
    std::string seconds = std::to_string(timeout_seconds);
    seconds.erase(seconds.find_last_not_of('0') + 1);
    if (seconds.ends_with('.')) seconds.pop_back();
    run.failure = "not finished within " + seconds + " s: ended";
  }
  out.join();
  err.join();
  result.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // An exception that ended the process leaves its status code (0xC...).
  run.exited = code < 0xC0000000u;
  run.status = static_cast<int>(code);
  return run;
}

// The argument of the hidden option in the exact form RunOne writes: the
// handle in decimal digits, and "x" and hexadecimal pairs.
bool ParseRunArguments(std::string_view handle_text, std::string_view hex_text, HANDLE& handle, std::string& argument) {
  if (handle_text.empty() || handle_text.size() > 19 || !hex_text.starts_with('x') || hex_text.size() % 2 != 1) {
    return false;
  }
  std::uintptr_t value = 0;
  for (char digit : handle_text) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<std::uintptr_t>(digit - '0');
  }
  auto nibble = [](char digit) {
    return digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : -1;
  };
  argument.clear();
  for (std::size_t i = 1; i + 1 < hex_text.size(); i += 2) {
    const int high = nibble(hex_text[i]), low = nibble(hex_text[i + 1]);
    if (high < 0 || low < 0) return false;
    argument += static_cast<char>(high * 16 + low);
  }
  handle = reinterpret_cast<HANDLE>(value);
  // The handle must be the inherited pipe, not any number.
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0 && GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace

void RunIsolated(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody,
                 const std::function<void(std::size_t, IsolatedRun&&)>& done) {
  const std::wstring program = ProgramPath();
  // The runs ended and not yet reported: as few as the threads, whatever
  // the number of files.
  std::deque<std::pair<std::size_t, IsolatedRun>> ended;
  std::size_t next = 0;
  std::mutex mutex;
  std::condition_variable changed;
  auto work = [&] {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next == arguments.size()) return;
        index = next++;
      }
      IsolatedRun run =
          RunOne(program, arguments[index], index == options.standard_input_run, options.timeout_seconds);
      std::lock_guard<std::mutex> lock(mutex);
      ended.emplace_back(index, std::move(run));
      changed.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const std::size_t parallel = options.parallel < 1 ? 1 : static_cast<std::size_t>(options.parallel);
  const std::size_t count = std::min(parallel, arguments.size());
  for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
  // The calling thread alone reports, in the order the runs end.
  for (std::size_t left = arguments.size(); left > 0; --left) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !ended.empty(); });
    auto [index, run] = std::move(ended.front());
    ended.pop_front();
    lock.unlock();
    done(index, std::move(run));
  }
  for (std::thread& worker : workers) worker.join();
}

void SendIsolatedResult(std::string_view bytes) {
  while (!bytes.empty() && g_result != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!WriteFile(g_result, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

bool IsolatedRunRequested() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string argument;
  return ArgumentCount() == 3 && Argument(1) == kOption &&
         ParseRunArguments(Argument(2), Argument(3), handle, argument);
}

void RunAsIsolated(IsolatedBody body) {
  std::string argument;
  if (!ParseRunArguments(Argument(2), Argument(3), g_result, argument)) Exit(ExitStatus::kStopAfterError);
  body(argument);
  Exit(ExitStatus::kNormal);
}

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    std::wstring name;
    if (!WideName(*paths[i], name) || name.empty()) return false;
    const HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info[i]) != 0;
    CloseHandle(h);
    if (!ok) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool SameTarget(const std::string& a, const std::string& b) {
  if (a == b || SameFile(a, b)) return true;
  // Not both existing: the full paths, compared as the file system compares names.
  auto full = [](const std::string& path) {
    std::wstring name, whole(32768, L'\0');
    const DWORD size = WideName(path, name) && !name.empty()
                           ? GetFullPathNameW(name.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr)
                           : 0;
    whole.resize(size < whole.size() ? size : 0);
    return whole;
  };
  const std::wstring full_a = full(a), full_b = full(b);
  return !full_a.empty() && CompareStringOrdinal(full_a.c_str(), static_cast<int>(full_a.size()), full_b.c_str(),
                                                 static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

namespace {
// The replacement's own handle, by the small number ReplacedFile keeps.
constexpr int kMaxReplacements = 4;
HANDLE g_replacements[kMaxReplacements] = {};
}  // namespace

std::string BeginReplacing(const std::string& path, ReplacedFile& file) {
  std::wstring name;
  if (!WideName(path, name)) return kUnconvertible;
  if (name.empty()) return "not a valid file name";
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder";
  int slot = 0;
  while (slot < kMaxReplacements && g_replacements[slot] != nullptr) ++slot;
  if (slot == kMaxReplacements) return "too many files open";
  const std::size_t cut = path.find_last_of("/\\:");
  const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(attempt) + ".tmp";
    std::wstring wide_temporary;
    if (!WideName(temporary, wide_temporary)) return kUnconvertible;
    const HANDLE h = CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && attempt < 100) continue;
    if (h == INVALID_HANDLE_VALUE) return ErrorText("cannot create the file", GetLastError());
    g_replacements[slot] = h;
    file = ReplacedFile{path, temporary, slot, slot};
    return {};
  }
}

std::string AppendToReplacement(ReplacedFile& file, std::string_view bytes) {
  const HANDLE h = g_replacements[file.slot];
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return ErrorText("cannot write the file", GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

void AbandonReplacing(ReplacedFile& file) {
  if (file.slot >= 0 && g_replacements[file.slot] != nullptr) {
    CloseHandle(g_replacements[file.slot]);
    g_replacements[file.slot] = nullptr;
  }
  // The temporary file exists only if its name was converted when it was made.
  std::wstring temporary;
  if (!file.temporary.empty() && WideName(file.temporary, temporary)) DeleteFileW(temporary.c_str());
  file = ReplacedFile{};
}

std::string FinishReplacing(ReplacedFile& file) {
  const HANDLE h = g_replacements[file.slot];
  std::string why;
  if (!FlushFileBuffers(h)) why = ErrorText("cannot write the file", GetLastError());
  CloseHandle(h);
  g_replacements[file.slot] = nullptr;
  std::wstring from, to;
  if (why.empty() && (!WideName(file.temporary, from) || !WideName(file.path, to))) why = kUnconvertible;
  if (why.empty() && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = ErrorText("cannot replace the file", GetLastError());
  }
  if (!why.empty()) {
    AbandonReplacing(file);
    return why;
  }
  file = ReplacedFile{};
  return {};
}

std::string ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (path != "-") {
    std::wstring name;
    if (!WideName(path, name)) return kUnconvertible;
    h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrorText("cannot open the file", GetLastError());
  }
  char buffer[65536];
  DWORD count = 0;
  std::string why;
  for (;;) {
    if (!ReadFile(h, buffer, sizeof buffer, &count, nullptr)) {
      if (GetLastError() != ERROR_BROKEN_PIPE) why = ErrorText("cannot read the file", GetLastError());
      break;
    }
    if (count == 0) break;
    bytes.append(buffer, count);
  }
  if (path != "-") CloseHandle(h);
  return why;
}

std::vector<std::string> ExpandWildcards(const std::string& argument) {
  if (argument.find_first_of("*?") == std::string::npos) return {argument};
  const std::size_t cut = argument.find_last_of("/\\:");
  const std::string folder = cut == std::string::npos ? "" : argument.substr(0, cut + 1);
  std::vector<std::string> names;
  std::wstring pattern;
  // A pattern without a wide form, or a match without a UTF-8 one, leaves
  // the argument as typed, so that a row tells, rather than files going
  // missing without a word.
  if (!WideName(argument, pattern)) return {argument};
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      std::string name;
      if (!Utf8Name(found.cFileName, name) || name.empty()) {
        names.clear();
        break;
      }
      names.push_back(folder + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  if (names.empty()) return {argument};  // stays as typed: its row says the file is not found
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zel::platform
