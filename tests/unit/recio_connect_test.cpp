/*
 * Checks how Connect gets the data file's name for unit kDataFileUnit and opens it: from the given
 * name with blanks stripped, else from a command-line argument, else by prompting on the console
 * until a nonblank reply comes. Each case runs in a child process that moves into the scratch
 * directory, connects, reads one pair and prints the connected name, the read status and the
 * pair's sum. A failed open ends the child with status 1 and a run-time error report on standard
 * error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "recio/connect.h"
#include "recio/console.h"
#include "recio/input.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"

namespace zel::recio {
namespace {

// Each test gets its own scratch directory, and the child finds files there by relative name.
class ConnectTest : public testing::Test {
 protected:
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
  // any child reads the file.
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir_ + "/" + name) << bytes; }

  // Runs Connect in a child whose working directory is the test directory,
  // then reads the first pair and prints it with the connected name.
  test::ChildRun ConnectAndRead(const std::string& name, const std::string& stdin_bytes = "",
                                std::vector<std::string> arguments = {}, bool line_open = false) {
    test::ChildOptions options;
    options.stdin_bytes = stdin_bytes;
    options.arguments = std::move(arguments);
    return test::RunInChild(
        [&] {
          // If the directory cannot be entered, the child prints nothing, so the test fails on its
          // output instead of opening a file elsewhere.
          if (chdir(dir_.c_str()) != 0) return;
          Console().line_open = line_open;
          Connect(kDataFileUnit, name);
          float t = 0, c = 0;
          BeginRead(Unit::Number(kDataFileUnit), true);
          // The statuses are ORed, so both reads always run and the status is nonzero if either
          // failed.
          int status = GetReal(t) | GetReal(c);
          // For a file holding "1 2", this prints "<data.txt 0 3.000000>": the name, status 0, and
          // 1 + 2.
          ConsoleWrite("<" + ConnectedName(kDataFileUnit) + " " + std::to_string(status) + " " +
                       std::to_string(t + c) + ">");
        },
        options);
  }

  test::ScratchDir scratch_{"recio_connect_"};
  // Declared after scratch_ because members are initialised in declaration order.
  const std::string dir_ = scratch_.str();
};

TEST_F(ConnectTest, NameFromReplyArgumentOrPrompt) {
  Write("data.txt", "1 2\n");
  Write("run1.dat", "3 4\n");
  Write("\tx", "5 6\n");
  // In the "prompt repeats" row the first two replies are blank and the third is " data.txt", so
  // the prompt appears three times.
  const std::string kAsk = "File name missing or blank - please enter file name\r\nUNIT 4? ";
  struct Row { const char* why; std::string name, input; std::vector<std::string> args; std::string out; } rows[] = {
      {"blanks stripped", "  data.txt  ", "", {}, "<data.txt 0 3.000000>"},
      {"a tab stays", "\tx", "", {}, "<\tx 0 11.000000>"},
      {"argument", "          ", "", {"run1.dat", "data.txt"}, "<run1.dat 0 7.000000>"},
      {"argument stripped", "", "", {"  run1.dat "}, "<run1.dat 0 7.000000>"},
      {"blank argument prompts", " ", "run1.dat\n", {" "}, kAsk + "<run1.dat 0 7.000000>"},
      {"prompt repeats", "", "\n  \r\n data.txt\r", {}, kAsk + kAsk + kAsk + "<data.txt 0 3.000000>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    test::ChildRun run = ConnectAndRead(row.name, row.input, row.args);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(ConnectTest, PromptEndsTheOpenLineFirst) {
  Write("d", "1 2\n");
  test::ChildRun run = ConnectAndRead("", "d\n", {}, /*line_open=*/true);
  EXPECT_EQ(run.out, "\r\nFile name missing or blank - please enter file name\r\nUNIT 4? <d 0 3.000000>\r\n");
}

TEST_F(ConnectTest, FailuresEndTheRunWithTheirReport) {
  Write("plain", "");
  Write("long", "1 2\n");
  ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
  const std::string kName255(255, 'n');
  // The "name too long" name has 256 characters; "end of input at the prompt" gives a blank name
  // and empty standard input.
  struct Row { const char* why; std::string name, input; std::string report; } rows[] = {
      {"missing file", "absent.dat", "", "F6416: OPEN(absent.dat)\r\n- file not found"},
      {"missing directory", "nodir/x.dat", "", "F6416: OPEN(nodir/x.dat)\r\n- file not found"},
      {"directory", "folder", "", "F6414: OPEN(folder)\r\n- access denied"},
      {"name too long", kName255 + "x", "", "F6412: OPEN(" + kName255 + "x)\r\n- invalid file name"},
      {"end of input at the prompt", "", "", "F6501: OPEN()\r\n- end of file encountered"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    test::ChildRun run = ConnectAndRead(row.name, row.input);
    EXPECT_EQ(run.err, "\r\nrun-time error " + row.report + "\r\n");
    EXPECT_EQ(run.status, 1);
  }
  // Opening a name that does not exist reports it, rather than creating an empty file.
  EXPECT_NE(access((dir_ + "/absent.dat").c_str(), F_OK), 0) << "a missing file is not created";
}

TEST_F(ConnectTest, ReadingLeavesTheFileAsItWas) {
  const std::string path = dir_ + "/pairs.dat";
  Write("pairs.dat", "1 2\r\n3 4\r");
  // The file is made read-only; afterwards its mode is checked along with its size and
  // modification time.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct stat before {}, after {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  sleep(1);  // an mtime changed by the run would differ by at least a second
  test::ChildRun run = ConnectAndRead("pairs.dat");
  EXPECT_EQ(run.out, "<pairs.dat 0 3.000000>");
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 0777, 0444u);
}

}  // namespace
}  // namespace zel::recio
