/*
 * Prepares the process and its arguments, enables floating-point traps before the program body
 * runs, then exits with the normal status.
 */
#include "runtime/entry.h"

#include "runtime/fpenv.h"
#include "runtime/platform.h"

namespace zel::runtime {

void Run(int argc, char** argv, void (*program)()) {
  platform::PrepareProcess();
  platform::SetArguments(argc, argv);
  fpenv::EnableTraps();
  program();
  platform::Exit(ExitStatus::kNormal);
}

}  // namespace zel::runtime
