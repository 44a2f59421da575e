// What a record of a run needs from the system: the time, the working
// folder, and the bytes of a data file as they were read.
#pragma once

#include <cstdint>
#include <string>

namespace zel::platform {

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t SecondsSinceEpoch();

// The working folder (UTF-8 on Windows); empty when the system cannot say.
std::string WorkingFolder();

// Reads the whole content of an ordinary file into `bytes`. False, with
// `bytes` empty, when the path names no ordinary file (a pipe, a device or a
// terminal is not read: reading would take what the run itself must read)
// or the file cannot be read.
bool ReadOrdinaryFile(const std::string& path, std::string& bytes);

}  // namespace zel::platform
