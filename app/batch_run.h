// One data file of the batch: the run that processes it in a process of its
// own, and the row the batch makes of what the run reported.
#pragma once

#include <string>
#include <string_view>

#include "app/batch.h"
#include "runtime/isolate.h"

namespace zel::app {

// What a run of one data file is asked to do: how to read the file, and
// whether a report is written, for which the run also sends the size and
// SHA-256 of the bytes it read (the record) and the pairs of its exact
// reading (the plot).
struct RunRequest {
  ReadingOptions reading;
  bool report = false;
};

// The argument of the run of one data file: its request, and its name.
std::string RunArgument(const RunRequest& request, std::string_view name);

// The body of a run: the interactive run's steps without the dialogue, its
// records or the pause, each step reported to the batch as it is reached
// (app/run_record.h), and the end the run reaches as well. The file is read
// whole first: its exact reading is reported, and the legacy steps read the
// same bytes (as --lenient and --decimal-comma prepare them).
void RunOneFile(std::string_view argument);

// The row of a run, from its frames, what it wrote and how it ended.
void Classify(platform::IsolatedRun&& run, BatchRow& row);

}  // namespace zel::app
