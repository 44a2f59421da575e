// Test support of the runtime layer: entry points that only tests use.
// Product code never includes this header (the defining files excepted).
// The operating-system calls themselves are replaceable through
// runtime/os_calls.h.
#pragma once

namespace zel::fpenv {

// Masks the floating-point exceptions again and clears their flags.
void DisableTraps();

}  // namespace zel::fpenv

namespace zel::platform {

// Ends the process like Exit, with any exit status a test wants to see
// (product code names one of ExitStatus).
[[noreturn]] void ExitWithCode(int code);

}  // namespace zel::platform
