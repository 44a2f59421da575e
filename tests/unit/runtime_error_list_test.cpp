// The manual's list of run-time errors against the one table of them: every
// number the table holds is in the manual with its description, and the
// manual lists no number or description the table does not hold.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/error_table.h"

namespace zel::runtime {
namespace {

struct Listed {
  char kind;
  int number;
  std::string description;
};

std::string Manual() {
  std::ifstream in(ZEL_SOURCE_DIR "/docs/zelvantor.1");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ".B F6416 file not found" lines, with roff's escaped minus made plain.
std::vector<Listed> ListedErrors(const std::string& manual) {
  std::vector<Listed> listed;
  const std::regex line(R"(^\.B ([FM])(6\d\d\d) (.+)$)", std::regex::multiline);
  for (std::sregex_iterator it(manual.begin(), manual.end(), line), end; it != end; ++it) {
    std::string description = (*it)[3];
    for (std::size_t at; (at = description.find("\\-")) != std::string::npos;) description.erase(at, 1);
    listed.push_back({(*it)[1].str()[0], std::stoi((*it)[2]), description});
  }
  return listed;
}

TEST(RuntimeErrorList, TheManualListsEveryErrorOfTheTableAndNoOther) {
  const std::string manual = Manual();
  ASSERT_NE(manual.find(".SS Run-time errors"), std::string::npos);
  const std::vector<Listed> listed = ListedErrors(manual);
  for (const RuntimeErrorEntry& entry : kRuntimeErrors) {
    SCOPED_TRACE(std::string(1, entry.kind) + std::to_string(entry.number) + " " + std::string(entry.description));
    if (entry.error_case != ErrorCase::kUsual) {
      // A case described apart is named in the text of its number's entry.
      EXPECT_NE(manual.find(entry.description), std::string::npos);
      continue;
    }
    int found = 0;
    for (const Listed& l : listed) {
      if (l.kind == entry.kind && l.number == entry.number) {
        ++found;
        EXPECT_EQ(l.description, entry.description);
      }
    }
    EXPECT_EQ(found, 1) << "listed once in the manual";
  }
  for (const Listed& l : listed) {
    SCOPED_TRACE(std::string(1, l.kind) + std::to_string(l.number));
    EXPECT_NE(FindRuntimeError(l.kind, l.number), nullptr) << "the manual lists a number the table does not hold";
  }
  EXPECT_GE(listed.size(), 20u);
}

}  // namespace
}  // namespace zel::runtime
