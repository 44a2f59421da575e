// The batch report: one self-contained page (inline style and SVG, no
// script, nothing fetched) that serves as the record of a batch: which
// program, when, with what command in which folder, which input bytes
// (size and SHA-256 per file), then the table, the replicate summary and a
// section with the plots of each file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/batch.h"

namespace zel::app {

struct ReportContext {
  std::int64_t written = 0;                // seconds since 1970-01-01 UTC
  std::vector<std::string> arguments;      // the command line as given, program name excluded
  std::string working_folder;
  std::string time_unit, concentration_unit;  // empty when not given
};

std::string ReportPage(const std::vector<BatchRow>& rows, const ReportContext& context);

// The UTC date and time in ISO 8601: "2026-12-10T11:20:05Z".
std::string IsoUtc(std::int64_t seconds);

// The command line as one text a POSIX shell would split back into the same
// arguments: arguments with other than plain characters in single quotes.
std::string CommandLineText(const std::vector<std::string>& arguments);

}  // namespace zel::app
