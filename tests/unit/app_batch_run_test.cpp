// The contract between the batch and its runs: the frames a run sends come
// back as they were laid out, damaged or unknown frames mislead nothing,
// and the row's status follows the end the run reported, checked against
// the end the system saw. Reading a table of too many points returns.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/batch_run.h"
#include "app/peak_area.h"
#include "app/run_record.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/seams.h"

namespace zel::app {
namespace {

std::string Stop(ExitStatus status) { return std::string(FrameWriter(RunTag::kStop).Int(StatusNumber(status)).Finish()); }

// Every step of a run whose first time is positive, in order.
std::string FullRun() {
  const float t[] = {1.0f, 2.0f, 4.0f}, c[] = {0.0f, 3.0f, 0.0f};
  std::string bytes = TableReadFrame(t, c);
  bytes += IntegrationFrame(IntegrationStep::kOverTable, {4.5f, 4.0f, 3, 2});
  bytes += FrameWriter(RunTag::kFirstTimeMoved).Finish();
  bytes += IntegrationFrame(IntegrationStep::kFromZero, {4.5f, 4.0f, 0, 0});
  bytes += FrameWriter(RunTag::kAreaAbove).Real(-0.5f).Finish();
  return bytes + Stop(ExitStatus::kNormal);
}

TEST(RunRecord, EveryFrameComesBackAsLaidOut) {
  const RunReport report = DecodeRunReport(FullRun());
  ASSERT_EQ(report.pairs, 3);
  EXPECT_EQ(report.t, (std::vector<float>{1.0f, 2.0f, 4.0f}));
  EXPECT_EQ(report.c, (std::vector<float>{0.0f, 3.0f, 0.0f}));
  ASSERT_TRUE(report.over_table && report.from_zero);
  EXPECT_EQ(report.over_table->result, 4.5f);
  EXPECT_EQ(report.over_table->last_time, 4.0f);
  EXPECT_EQ(report.over_table->error_type, 3);
  EXPECT_EQ(report.over_table->error_code, 2);
  EXPECT_EQ(report.from_zero->error_type, 0);
  EXPECT_TRUE(report.first_time_moved);
  EXPECT_EQ(report.area_above, -0.5f);
  EXPECT_EQ(report.stop, ExitStatus::kNormal);
  EXPECT_FALSE(report.too_many_points);
  EXPECT_FALSE(report.runtime_error);

  SmallFrameWriter small(RunTag::kRuntimeError);
  const RunReport error = DecodeRunReport(small.Int('M').Int(6103).Finish());
  ASSERT_TRUE(error.runtime_error);
  EXPECT_EQ(error.runtime_error->kind, 'M');
  EXPECT_EQ(error.runtime_error->number, 6103);
  const std::string digest(32, '\x5a');
  const RunReport file = DecodeRunReport(FrameWriter(RunTag::kFileDigest).Int64(5000000000).Text(digest).Finish());
  EXPECT_EQ(file.file_size, 5000000000u);
  EXPECT_EQ(file.sha256, digest);
  // A digest of the wrong length is no digest.
  EXPECT_FALSE(DecodeRunReport(FrameWriter(RunTag::kFileDigest).Int64(1).Text("short").Finish()).file_size);
  // Both writers lay out the same bytes.
  EXPECT_EQ(FrameWriter(RunTag::kStop).Int(2).Finish(), SmallFrameWriter(RunTag::kStop).Int(2).Finish());
}

// The exact reading's pairs for the report come back bit for bit, in the
// order laid out (file order, not sorted); a count beyond the payload gives
// no pairs.
TEST(RunRecord, ExactPairsComeBackBitForBit) {
  const std::vector<recio::DoublePair> pairs = {{2, 1}, {1.00000001, -0.0}, {1e39, 1.7976931348623157e308}, {-5e-324, 3}};
  const RunReport report = DecodeRunReport(ExactPairsFrame(pairs) + Stop(ExitStatus::kNormal));
  ASSERT_EQ(report.exact_pairs.size(), pairs.size());
  EXPECT_EQ(std::memcmp(report.exact_pairs.data(), pairs.data(), sizeof pairs[0] * pairs.size()), 0);
  EXPECT_EQ(report.stop, ExitStatus::kNormal);
  EXPECT_TRUE(DecodeRunReport(FrameWriter(RunTag::kExactPairs).Int64(3).Double(1).Double(2).Finish()).exact_pairs.empty());
}

// A run that ends in the middle of a frame leaves a truncated one: every
// step before it counts, nothing of it does.
TEST(RunRecord, ATruncatedFrameEndsTheRecord) {
  const std::string bytes = FullRun();
  const std::size_t table_end = TableReadFrame(std::vector<float>(3), std::vector<float>(3)).size();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const RunReport report = DecodeRunReport(std::string_view(bytes).substr(0, cut));
    EXPECT_EQ(report.pairs.has_value(), cut >= table_end) << cut;
    EXPECT_EQ(report.t.size(), cut >= table_end ? 3u : 0u) << cut;
    EXPECT_FALSE(report.stop) << cut;
  }
}

TEST(RunRecord, UnknownAndDamagedFramesAreLeftOut) {
  struct Case {
    const char* what;
    std::string bytes;
    bool area, stop;
  };
  const Case cases[] = {
      {"a tag of a later version", std::string(FrameWriter(static_cast<RunTag>('x')).Text("new").Double(1.5).Finish()) +
                                        std::string(FrameWriter(RunTag::kAreaAbove).Real(1.0f).Finish()),
       true, false},
      {"a payload too short", std::string(FrameWriter(RunTag::kAreaAbove).Finish()) + Stop(ExitStatus::kNormal), false, true},
      {"a later field added", std::string(FrameWriter(RunTag::kAreaAbove).Real(1.0f).Int(7).Finish()), true, false},
      {"a stop of no known status", std::string(FrameWriter(RunTag::kStop).Int(77).Finish()), false, false},
      {"a table longer than its frame", std::string(FrameWriter(RunTag::kTableRead).Int(5).Real(1).Real(2).Finish()) +
                                            Stop(ExitStatus::kNormal),
       false, true},
  };
  for (const Case& c : cases) {
    const RunReport report = DecodeRunReport(c.bytes);
    EXPECT_EQ(report.area_above.has_value(), c.area) << c.what;
    EXPECT_EQ(report.stop.has_value(), c.stop) << c.what;
    EXPECT_FALSE(report.pairs) << c.what;
  }
  FrameWriter nine(RunTag::kStop);
  FieldReader text(nine.Int(9).Finish().substr(5));
  EXPECT_EQ(text.Text(), "");  // a length beyond the payload
  EXPECT_FALSE(text.ok());
  EXPECT_EQ(text.Double(), 0.0);  // a field beyond the end reads as zero
}

// The run sends the pairs its exact area integrates, in file order, when a
// report is written and only then (also beyond single precision); none
// when the pairs could not be read.
TEST(RunOneFile, SendsTheExactPairsOnlyForAReport) {
  const test::ScratchDir dir("batch_run_pairs_");
  std::ofstream(dir / "read.dat") << "2 1\n0 0\n1 1e39\n";
  std::ofstream(dir / "refused.dat") << "0 1\nx 2\n";
  std::vector<std::string> arguments;
  for (const char* name : {"read.dat", "refused.dat"}) {
    for (bool report : {false, true}) arguments.push_back(RunArgument({{}, report}, dir / name));
  }
  std::vector<std::string> sent(arguments.size());  // the pairs sent, as t:c
  platform::RunIsolated(arguments, {}, RunOneFile, [&](std::size_t i, platform::IsolatedRun&& run) {
    for (const recio::DoublePair& p : DecodeRunReport(run.result).exact_pairs) sent[i] += DoubleText(p.t) + ":" + DoubleText(p.c) + " ";
  });
  EXPECT_EQ(sent, (std::vector<std::string>{"", "2:1 0:0 1:1e+39 ", "", ""}));
}

TEST(Classify, TheRowFollowsTheReportedEndCheckedAgainstTheSystem) {
  const std::string too_many = std::string(FrameWriter(RunTag::kTooManyPoints).Finish());
  const std::string error = std::string(SmallFrameWriter(RunTag::kRuntimeError).Int('F').Int(6416).Finish());
  struct Case {
    const char* what;
    std::string result, out;
    bool started, exited;
    int status;
    RowStatus row;
    std::string message;
  };
  const Case cases[] = {
      {"a normal end", FullRun(), "", true, true, 0, RowStatus::kOk, ""},
      {"a normal end with a message", FullRun(), "*** WARNING  ERROR 2 from QDAGS.  x\r\n", true, true, 0,
       RowStatus::kWarning, "WARNING  ERROR 2 from QDAGS.  x"},
      {"status 0 without the stop", FullRun().substr(0, FullRun().size() - Stop(ExitStatus::kNormal).size()), "", true,
       true, 0, RowStatus::kError, "ended with exit status 0"},
      {"a stop the system contradicts", FullRun(), "", true, true, 2, RowStatus::kError, "ended with exit status 2"},
      {"too many points", too_many + Stop(ExitStatus::kStopAfterError), "", true, true, 2, RowStatus::kTooManyPoints, ""},
      {"a stop after an error", FullRun().substr(0, 33) + Stop(ExitStatus::kStopAfterError), "", true, true, 2,
       RowStatus::kFailed, ""},
      {"a run-time error", error + Stop(ExitStatus::kRuntimeError), "", true, true, 1, RowStatus::kError, ""},
      {"a normal stop before the end", Stop(ExitStatus::kNormal), "", true, true, 0, RowStatus::kError, ""},
      {"a crash", FullRun(), "", true, false, 11, RowStatus::kError, "ended by signal 11"},
      {"no process", "", "", false, false, 0, RowStatus::kError,
       "no process could be started for this file: Resource temporarily unavailable"},
      {"a time limit reached", FullRun().substr(0, 33), "", true, false, 9, RowStatus::kError,
       "not finished within 1 s: ended"},
  };
  for (const Case& c : cases) {
    platform::IsolatedRun run;
    run.result = c.result;
    run.out = c.out;
    run.started = c.started;
    run.exited = c.exited;
    run.status = c.status;
    if (!c.started) run.failure = "Resource temporarily unavailable";
    if (c.row == RowStatus::kError && c.status == 9) run.failure = "not finished within 1 s: ended", run.timed_out = true;
    BatchRow row;
    Classify(std::move(run), row);
    EXPECT_EQ(StatusWord(row.status), StatusWord(c.row)) << c.what;
    EXPECT_EQ(row.message, c.message) << c.what;
  }
}

TEST(ReadTable, TooManyPointsIsReturnedNotAStop) {
  const test::ScratchDir dir("app_batch_run_");
  const std::string path = dir / "too_many.dat";
  {
    std::ofstream out(path);
    for (int i = 0; i <= kMaxPairs; ++i) out << i << ' ' << 1 << '\n';
  }
  test::ChildRun run = test::RunUntilStop([&] {
    ConnectDataFile(path);
    const bool returned = ReadTable() == TableRead::kTooManyPoints && ProfileTable().n == kMaxPairs;
    platform::ExitWithCode(returned ? 20 : 21);
  });
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 20);
}

}  // namespace
}  // namespace zel::app
