// The batch writes rows as they come and holds only what waits: rows in
// argument order from runs that end in any order, and the report page put
// together from its temporary parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_order.h"
#include "app/batch_report.h"
#include "runtime/isolate.h"

namespace zel::app {
namespace {

namespace fs = std::filesystem;

TEST(InOrder, HandsOnRowsInArgumentOrderHoldingOnlyThoseThatWait) {
  struct Case {
    std::vector<std::size_t> ends;  // the order in which runs end
    std::size_t most_waiting;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 0},
      {{3, 2, 1, 0}, 3},
      {{1, 0, 3, 2}, 1},
      {{0, 2, 3, 1, 4}, 2},
      {{2, 0, 1, 5, 4, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ends));
    std::vector<int> handed;
    InOrder<int> rows([&](int&& row) { handed.push_back(row); });
    std::size_t most = 0;
    for (std::size_t index : c.ends) {
      rows.Add(index, static_cast<int>(index) * 10);
      most = std::max(most, rows.Waiting());
    }
    std::vector<int> expected;
    for (std::size_t i = 0; i < c.ends.size(); ++i) expected.push_back(static_cast<int>(i) * 10);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(rows.Waiting(), 0u);
    EXPECT_EQ(most, c.most_waiting);
  }
}

class ReportWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "report-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The page `fill` makes with a writer, written whole.
  std::string Page(const std::function<void(ReportWriter&)>& fill) {
    const fs::path page = dir_ / "page.html";
    platform::ReplacedFile replaced;
    EXPECT_EQ(platform::BeginReplacing(page.string(), replaced), "");
    ReportWriter writer(replaced, ReportContext{});
    fill(writer);
    EXPECT_EQ(writer.Finish(0), "");
    return Read(page);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
};

BatchRow Row(int i, std::size_t message_size) {
  BatchRow row;
  row.file = "file" + std::to_string(i) + ".dat";
  row.pairs = 2;
  row.t = {0.0f, 1.0f + static_cast<float>(i)};
  row.c = {1.0f, 2.0f};
  row.exact_pairs = {{0.0, 1.0}, {1.0 + i, 2.0}};
  row.area_under = 1.5f;
  row.status = i % 3 == 0 ? RowStatus::kError : RowStatus::kOk;
  row.message = std::string(message_size, 'm');
  return row;
}

// Every line of the record and of the table and every section comes once,
// in order, the record before the table before the sections, whether the parts stay small or pass through the temporary
// files in many pieces; no temporary file stays in the folder.
TEST_F(ReportWriterTest, PutsThePageTogetherInOrder) {
  struct Case {
    int rows;
    std::size_t message_size;
  };
  for (const Case& c : {Case{1, 0}, Case{7, 10}, Case{40, 9000}, Case{3, 300000}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, messages of " << c.message_size);
    const fs::path page = dir_ / "page.html";
    {
      platform::ReplacedFile replaced;
      ASSERT_EQ(platform::BeginReplacing(page.string(), replaced), "");
      ReportWriter writer(replaced, ReportContext{});
      for (int i = 1; i <= c.rows; ++i) {
        writer.Add(Row(i, c.message_size));
        EXPECT_EQ(Entries().size(), 1u) << "a temporary file besides the page's replacement is visible";
      }
      ASSERT_EQ(writer.Finish(0), "");
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.html"});
    const std::string text = Read(page);
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("</main></body></html>\n"));
    const int good = c.rows - c.rows / 3;
    EXPECT_NE(text.find(std::to_string(c.rows) + (c.rows == 1 ? " data file, " : " data files, ") +
                        std::to_string(good) + " with areas"),
              std::string::npos);
    // The columns' names, as the table and the summary head them.
    EXPECT_NE(text.find("<tr><th>#</th><th>file</th><th>pairs</th><th>area under</th><th>last time</th>"
                        "<th>t=0 added</th><th>area above</th><th>exact area</th><th>status</th><th>flags</th>"
                        "<th>message</th></tr>"),
              std::string::npos);
    EXPECT_NE(text.find("<tr><th>rows</th><th>quantity</th><th>n</th><th>mean</th><th>SD</th><th>RSD %</th>"
                        "<th>min</th><th>max</th></tr>"),
              std::string::npos);
    const std::size_t table_end = text.find("</tbody></table>", text.find("<table class=\"rows\""));
    ASSERT_NE(table_end, std::string::npos);
    std::size_t in_record = 0, in_table = 0, in_sections = table_end;
    for (int i = 1; i <= c.rows; ++i) {
      const std::string link = "<a href=\"#f" + std::to_string(i) + "\">";
      const std::string section = "<section class=\"file\" id=\"f" + std::to_string(i) + "\">";
      in_record = text.find(">file" + std::to_string(i) + ".dat<", in_record);
      in_table = text.find(link, in_table);
      ASSERT_LT(in_record, text.find("<table class=\"rows\"")) << "record " << i;
      in_sections = text.find(section, in_sections);
      ASSERT_LT(in_table, table_end) << "row " << i;
      ASSERT_NE(in_sections, std::string::npos) << "section " << i;
    }
    EXPECT_EQ(text.find("<section", in_sections + 1), std::string::npos) << "a section twice";
    // The messages arrive whole: once in the table, once in the section.
    std::size_t m = 0, count = 0;
    const std::string message(c.message_size, 'm');
    if (c.message_size > 0) {
      while ((m = text.find(message, m)) != std::string::npos) ++count, m += message.size();
      EXPECT_EQ(count, 2u * c.rows);
    }
    fs::remove(page);
  }
}

// A row's section is drawn as soon as its run ends, while it may still wait
// for an earlier row: the row then holds no pairs, and that drawing is what
// the page shows.
TEST_F(ReportWriterTest, ARowDrawnEarlyHoldsNoPairs) {
  std::string section;
  const std::string page = Page([&](ReportWriter& writer) {
    BatchRow row = Row(1, 3);
    writer.Draw(row, 1);
    EXPECT_TRUE(row.exact_pairs.empty() && row.t.empty() && row.c.empty());
    section = row.section;
    writer.Add(std::move(row));
  });
  EXPECT_NE(section.find("<svg class=\"lin\""), std::string::npos);
  EXPECT_NE(page.find(section), std::string::npos);
}

// Each check that fired is said in its own words, a count or a place with it.
TEST_F(ReportWriterTest, FlagsInWords) {
  const std::string text = Page([](ReportWriter& writer) {
    BatchRow row = Row(1, 0);
    row.flags = {"times-not-ascending", "skipped-lines:2", "line 3: \"Time (min)\""};
    writer.Add(std::move(row));
  });
  for (std::string_view words :
       {"a time is below the one before it in the file</li>", "lines before the first pair skipped: 2</li>",
        "could not be read at line 3: &quot;Time (min)&quot;</li>"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words;
  }
}

// A temporary part that cannot be created (its folder went away) or a page
// that cannot be put in place (a folder took its name) is reported, and
// leaves nothing behind.
TEST_F(ReportWriterTest, SaysWhyThePageCannotBeWritten) {
  struct Case {
    std::string page;
    int rows;
    bool folder_goes;  // the page's folder is removed before the first row
  };
  for (const Case& c : {Case{"sub/page.html", 1, true}, Case{"sub/page.html", 3, false}, Case{"sub/page.html", 0, false}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows" << (c.folder_goes ? ", folder removed" : ""));
    fs::create_directory(dir_ / "sub");
    platform::ReplacedFile replaced;
    ASSERT_EQ(platform::BeginReplacing((dir_ / c.page).string(), replaced), "");
    {
      ReportWriter writer(replaced, ReportContext{});
      if (c.folder_goes) {
        platform::AbandonReplacing(replaced);
        fs::remove(dir_ / "sub");
        replaced.path = (dir_ / c.page).string();
      } else {
        fs::create_directory(dir_ / c.page);  // the rename over it fails
      }
      for (int i = 1; i <= c.rows; ++i) writer.Add(Row(i, 5));
      EXPECT_NE(writer.Finish(0), "");
    }
    platform::AbandonReplacing(replaced);
    fs::remove_all(dir_ / "sub");
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

}  // namespace
}  // namespace zel::app
