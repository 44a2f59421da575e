// Not part of the platform interface: the two halves of isolated runs on
// POSIX. RunIsolated (run_server_posix.cpp) forks a run server that calls
// RunIsolatedHere, which starts the workers that do the runs from the
// process it is called in, hands them the runs and follows them
// (isolate_posix.cpp).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/exit_status.h"
#include "runtime/isolate.h"

namespace zel::platform {

// RunIsolated's contract, with every worker forked from the calling process.
void RunIsolatedHere(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                     const std::function<void(std::size_t, IsolatedRun&&)>& done);

// In a worker, after a run's body has returned: what Exit does before the
// end (the process-end hook, then the exit observer told `status`), and
// both made ready for the next run in the same process.
void EndRunInWorker(ExitStatus status);

// Bytes laid out for a pipe or socket between the processes of a batch:
// 64-bit numbers, and texts as a 64-bit length and the bytes.
struct FrameWriter {
  std::string bytes;
  void Number(std::uint64_t value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
  void Text(std::string_view text) {
    Number(text.size());
    bytes += text;
  }
};

// The signals that end a batch, and every run with it (SIGINT, SIGTERM,
// SIGHUP), as a set: blocked over the few steps that no such ending may
// come between, and over each other's handler.
sigset_t EndingSignals();

// A path's folder (with its slash; empty for the working folder) and name.
std::pair<std::string, std::string> FolderAndName(const std::string& path);

}  // namespace zel::platform
