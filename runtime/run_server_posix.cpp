// Isolated runs on POSIX, started from a process that stays small.
//
// Forking costs time in proportion to what the forking process has mapped
// and touched (its page tables are copied, its touched pages become
// copy-on-write in both), and a batch grows as it goes: rows, report parts,
// buffers. So RunIsolated first forks one run server, while the caller is
// as small as it will ever be; the server starts and follows every run
// (RunIsolatedHere: process groups, time limits, retries) and relays each
// ended run to the caller over one pipe as a frame. The caller only reads
// frames. Every run is still a fresh fork of the state the caller had at
// the start, and a run that traps, stops or crashes costs its own row only.
//
// The server is ended with the caller (parent-death signal), and each run
// with the server, so nothing outlives the batch. Should the server end
// before it has relayed every run, the runs it did not relay are reported
// as not started; should it not start at all, the runs start from the
// caller itself.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/isolate.h"
#include "runtime/isolate_posix.h"
#include "runtime/os_calls.h"
#include "runtime/platform.h"

namespace zel::platform {
namespace {

// A frame: the index, the three flags and the status, then the four texts.
std::string Frame(std::size_t index, const IsolatedRun& run) {
  // Every member of IsolatedRun travels: one more member stops the build here.
  const auto& [out, err, result, exited, status, started, timed_out, failure] = run;
  FrameWriter frame;
  frame.Number(index);
  frame.Number((exited ? 1u : 0u) | (started ? 2u : 0u) | (timed_out ? 4u : 0u));
  frame.Number(static_cast<std::uint32_t>(status));
  for (const std::string* text : {&out, &err, &result, &failure}) frame.Text(*text);
  return frame.bytes;
}

// Reads one frame from the front of `bytes`; false while it is incomplete.
bool TakeFrame(std::string_view& bytes, std::size_t& index, IsolatedRun& run) {
  std::string_view in = bytes;
  auto number = [&](std::uint64_t& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
  };
  auto text = [&](std::string& value) {
    std::uint64_t size = 0;
    if (!number(size) || in.size() < size) return false;
    value.assign(in.data(), size);
    in.remove_prefix(size);
    return true;
  };
  std::uint64_t at = 0, flags = 0, status = 0;
  if (!number(at) || !number(flags) || !number(status)) return false;
  IsolatedRun decoded;
  if (!text(decoded.out) || !text(decoded.err) || !text(decoded.result) || !text(decoded.failure)) return false;
  decoded.exited = (flags & 1u) != 0;
  decoded.started = (flags & 2u) != 0;
  decoded.timed_out = (flags & 4u) != 0;
  decoded.status = static_cast<int>(static_cast<std::uint32_t>(status));
  index = static_cast<std::size_t>(at);
  run = std::move(decoded);
  bytes = in;
  return true;
}

// How the server ends when it cannot go on (the caller reads no status).
constexpr int kFailed = StatusNumber(ExitStatus::kRuntimeError);

// The server: runs everything, relays each run as it ends, then ends.
[[noreturn]] void Serve(int relay, pid_t caller, const std::vector<std::string>& arguments,
                        const IsolationOptions& options, IsolatedBody body) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The caller's own files are not the server's: closed here, they reach no
  // worker and leave their descriptors to the runs.
  IsolationOptions own = options;
  for (int fd : own.private_handles) OsCallTable().close(fd);
  own.private_handles = {relay};  // nor does the relay, which is the server's own
  if (getppid() != caller) _exit(kFailed);  // the caller is already gone
  // An exception never unwinds into the copy of the caller's code above
  // (which would remove the caller's files): the server ends, and the runs
  // it did not relay get rows saying so.
  try {
    RunIsolatedHere(arguments, own, body, [relay](std::size_t index, IsolatedRun&& run) {
      if (!WriteAll(relay, Frame(index, run))) _exit(kFailed);  // the caller is gone; the runs end with this process
    });
  } catch (...) {
    _exit(kFailed);
  }
  _exit(StatusNumber(ExitStatus::kNormal));
}

}  // namespace

void RunIsolated(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                 const std::function<void(std::size_t, IsolatedRun&&)>& done) {
  int relay[2] = {-1, -1};
  const pid_t caller = getpid();
  const pid_t server = OsCallTable().pipe(relay) == 0 ? OsCallTable().fork() : -1;
  if (server == 0) {
    OsCallTable().close(relay[0]);
    Serve(relay[1], caller, arguments, options, body);
  }
  if (server < 0) {
    // No server: the runs start from here, as large as this process is.
    for (int fd : relay) {
      if (fd >= 0) OsCallTable().close(fd);
    }
    RunIsolatedHere(arguments, options, body, done);
    return;
  }
  OsCallTable().close(relay[1]);
  std::vector<bool> relayed(arguments.size(), false);
  std::string pending;
  char buffer[65536];
  for (;;) {
    const long n = Read(relay[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::string_view rest = pending;
    std::size_t index = 0;
    IsolatedRun run;
    while (TakeFrame(rest, index, run)) {
      if (index < relayed.size() && !relayed[index]) {
        relayed[index] = true;
        done(index, std::move(run));
      }
    }
    pending.erase(0, pending.size() - rest.size());
  }
  OsCallTable().close(relay[0]);
  int status = 0;
  while (OsCallTable().waitpid(server, &status, 0) < 0 && errno == EINTR) {
  }
  for (std::size_t i = 0; i < relayed.size(); ++i) {
    if (relayed[i]) continue;
    IsolatedRun lost;
    lost.started = false;
    lost.failure = "the process that starts the runs ended before this file's run";
    done(i, std::move(lost));
  }
}

}  // namespace zel::platform
