// What a record of a run needs from the system: the time and the working
// folder.
#pragma once

#include <cstdint>
#include <string>

namespace zel::platform {

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t SecondsSinceEpoch();

// The working folder (UTF-8 on Windows); empty when the system cannot say.
std::string WorkingFolder();

}  // namespace zel::platform
