// Not part of the platform interface: the two halves of isolated runs on
// POSIX. RunIsolated (run_server_posix.cpp) forks a run server that calls
// RunIsolatedHere, which starts and follows the runs from the process it is
// called in (isolate_posix.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "runtime/isolate.h"

namespace zel::platform {

// RunIsolated's contract, with every run forked from the calling process.
void RunIsolatedHere(const std::vector<std::string>& arguments, const IsolationOptions& options, IsolatedBody body,
                     const std::function<void(std::size_t, IsolatedRun&&)>& done);

}  // namespace zel::platform
