// A worker that does one run after another gives each file exactly what a
// process of its own gives it: every data file of the transcript cases and
// the sample exports (rows of every status, traps, stops, refused reads),
// each read plainly, leniently, with decimal commas and for a report,
// run in three shuffled orders through one worker, sends the same output,
// error text, result record and ending as when each run has a fresh
// process. So no state of one file reaches the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "runtime/isolate.h"

namespace zel::app {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> RunArguments() {
  std::vector<std::string> names;
  for (const char* folder : {"/tests/e2e/cases", "/tests/batch/exports"}) {
    for (const auto& entry : fs::recursive_directory_iterator(std::string(ZEL_SOURCE_DIR) + folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".dat") names.push_back(entry.path().string());
    }
  }
  names.push_back("no such file.dat");
  std::sort(names.begin(), names.end());
  std::vector<std::string> arguments;
  for (int how = 0; how < 8; ++how) {
    const RunRequest request{{(how & 1) != 0, (how & 2) != 0}, (how & 4) != 0};
    for (const std::string& name : names) arguments.push_back(RunArgument(request, name));
  }
  return arguments;
}

// Everything a run leaves for the batch, in argument order.
std::vector<platform::IsolatedRun> RunAll(const std::vector<std::string>& arguments, std::size_t runs_per_worker) {
  std::vector<platform::IsolatedRun> runs(arguments.size());
  platform::IsolationOptions options;
  options.parallel = 1;
  options.runs_per_worker = runs_per_worker;
  platform::RunIsolated(arguments, options, RunOneFile,
                        [&](std::size_t index, platform::IsolatedRun&& run) { runs[index] = std::move(run); });
  return runs;
}

TEST(BatchWorker, AFileGetsWhatAProcessOfItsOwnGivesItInAnyOrder) {
  const std::vector<std::string> arguments = RunArguments();
  ASSERT_GT(arguments.size(), 400u);
  const std::vector<platform::IsolatedRun> alone = RunAll(arguments, 1);
  // The set reaches every way a run ends: returned, stopped, exited with a
  // report (traps among them).
  int returned = 0, stopped = 0, reported = 0;
  for (const platform::IsolatedRun& run : alone) {
    ASSERT_TRUE(run.started && run.exited) << run.failure;
    (run.status == 0 ? returned : run.status == 2 ? stopped : reported) += 1;
  }
  EXPECT_GT(returned, 100);
  EXPECT_GT(stopped, 10);
  EXPECT_GT(reported, 10);

  std::vector<std::size_t> order(arguments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(20261213);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::string> shuffled;
    for (std::size_t i : order) shuffled.push_back(arguments[i]);
    const std::vector<platform::IsolatedRun> shared = RunAll(shuffled, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const platform::IsolatedRun& a = alone[order[k]];
      const platform::IsolatedRun& b = shared[k];
      SCOPED_TRACE(arguments[order[k]] + " after " + (k > 0 ? shuffled[k - 1] : std::string("nothing")));
      EXPECT_EQ(b.out, a.out);
      EXPECT_EQ(b.err, a.err);
      EXPECT_EQ(b.result, a.result);
      EXPECT_EQ(b.exited, a.exited);
      EXPECT_EQ(b.status, a.status);
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace zel::app
