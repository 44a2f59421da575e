/*
 * Tests double-precision token conversion, ReadDoublePairs over text held in memory, and serving
 * unit 4 from a file read whole. Conversions and file reads run in a child process that prints
 * only what differs from the expected values. The parent then checks the output, the exit status
 * and the absence of a signal. Show turns a DoublePairs result into one string, so each reader
 * case is a single comparison.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "recio/connect.h"
#include "recio/data_text.h"
#include "recio/freeform.h"
#include "recio/input.h"
#include "recio/unit.h"
#include "runtime/fpenv.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"

namespace zel::recio {
namespace {

// Each row gives the token, the double's bit pattern and the error code, with bits 0 where an
// error is expected. Values beyond single precision, such as "1e300", convert without error, and
// "1e-400" gives 0 without one.
TEST(DoubleConversion, TokensToBitsOrErrors) {
  struct Row { std::string token; std::uint64_t bits; int error; } rows[] = {
      {"0.1", 0x3fb999999999999a, 0},        {"1.5-3", 0x3f589374bc6a7efa, 0},  {"1D3", 0x408f400000000000, 0},
      {"-0", 0x8000000000000000, 0},         {".5", 0x3fe0000000000000, 0},     {"5.", 0x4014000000000000, 0},
      // Beyond single precision, within double: no error here.
      {"3.4028235e38", 0x47efffffe54daff8, 0}, {"1e300", 0x7e37e43c8800759c, 0},
      {"9007199254740993", 0x4340000000000000, 0},  // a tie: to even
      {"1e23", 0x44b52d02c7e14af6, 0},       {"4.9e-324", 0x1, 0},              {"1e-400", 0, 0},
      {"1.7976931348623157e308", 0x7fefffffffffffff, 0},
      {"1.8e308", 0, 6102},                  {"1e99999999999", 0, 6102},        {"1x", 0, 6103},
      {"", 0, 6103},                         {"nan", 0, 6103},                  {std::string(521, '1'), 0, 6103},
      {"0." + std::string(30, '0') + "123456789012345678901234567", 0x39840831c305489c, 0},
  };
  // Traps are on as in a real run: no conversion may raise one.
  test::ChildRun run = test::RunInChild([&] {
    // With traps on, a floating-point exception from any conversion would kill the child, and
    // run.signal would show it.
    fpenv::EnableTraps();
    for (const Row& row : rows) {
      double value = 0.0;
      const int error = ConvertReal(row.token, value);
      // Bits are forced to 0 on error so they match the rows whose error is expected.
      const std::uint64_t bits = error == 0 ? std::bit_cast<std::uint64_t>(value) : 0;
      if (error != row.error || bits != row.bits) {
        std::printf("%.40s -> %d %016llx\n", row.token.c_str(), error, static_cast<unsigned long long>(bits));
      }
    }
    std::fflush(stdout);
  });
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
}

// Pairs print as "(t,c)" in shortest round-trip form. " text" marks ignored text and "
// E<status>@<failure_at>" marks a failure.
std::string Show(const DoublePairs& read) {
  std::string out;
  char text[32];
  for (const DoublePair& p : read.pairs) {
    out += '(';
    out.append(text, std::to_chars(text, text + sizeof text, p.t).ptr);
    out += ',';
    out.append(text, std::to_chars(text, text + sizeof text, p.c).ptr);
    out += ')';
  }
  if (read.text_ignored) out += " text";
  if (read.status != 0) out += " E" + std::to_string(read.status) + "@" + std::to_string(read.failure_at);
  return out;
}

// failure_at is the bad token's byte offset: in "0 0\n1 x\n" the x is at 6, and at 7 after a CR
// LF. Null values read as 0 here, and a third column sets text_ignored.
TEST(DoublePairReader, FreeFormRulesWithDoubles) {
  struct Row { const char* name; std::string text; std::string expect; } rows[] = {
      {"lines, commas, CR LF", "0 0\r\n1.5,2.5\n3 4", "(0,0)(1.5,2.5)(3,4)"},
      {"one value per line", "1\n\n2\n3\n4\n", "(1,2)(3,4)"},
      {"incomplete last pair", "1 2\n3\n", "(1,2)"},
      {"third column", "1 2 3\n4 5\n", "(1,2)(4,5) text"},
      {"trailing blanks and commas", "1 2 \n3,4,\n5 6 , \n", "(1,2)(3,4)(5,6)"},
      {"repeat count and null values", "2*5.0\n,7.0\n1.0,,2.0\n", "(5,5)(0,7)(1,0) text"},
      {"slash", "1.0 /\n2 3\n", "(1,0)(2,3)"},
      {"slash then a comment", "1.0 / two\n", "(1,0) text"},
      {"beyond single precision", "1 1e300\n", "(1,1e+300)"},
      {"lone CR line ends", "1 2\r3 4\r", "(1,2)(3,4)"},
      {"header", "t c\n1 2\n", " E6103@0"},
      {"bad value after a pair", "0 0\n1 x\n", "(0,0) E6103@6"},
      {"bad value ended by CR LF", "0 0\r\n1 x\r\n2 3\r\n", "(0,0) E6103@7"},
      {"bad value at the end", "0 0\n1 2x", "(0,0) E6103@6"},
      {"parenthesis", "0 0\n1 (min)\n", "(0,0) E6504@6"},
      {"repeat count of a real", "1.5*2 3\n", " E6101@0"},
      {"beyond double", "0 0\n1e999 1\n", "(0,0) E6102@4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Show(ReadDoublePairs(row.text)), row.expect);
  }
}

// All ten thousand pairs are kept; the last is (9999, 9999 % 7 = 3).
TEST(DoublePairReader, NoLimitOnPairs) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
  const DoublePairs read = ReadDoublePairs(text);
  ASSERT_EQ(read.pairs.size(), 10000u);
  EXPECT_EQ(read.pairs.back().t, 9999.0);
  EXPECT_EQ(read.pairs.back().c, 9999 % 7);
}

// Unit 4 served from memory reads what it read from the file, block
// boundaries and a missing last line end included; the limit is kept.
TEST(DataText, UnitReadsTheBytesReadWhole) {
  const test::ScratchDir dir("zel-data-text-");
  const std::filesystem::path path = dir.path() / "data.dat";
  std::string bytes;
  for (int i = 0; bytes.size() < 2 * kFileBlock - 8; ++i) bytes += std::to_string(i) + ".25 " + std::to_string(i) + "\n";
  // Leaves room for the four-byte tail, so the file is exactly 2 * kFileBlock bytes long.
  bytes.resize(2 * kFileBlock - 4);
  bytes += "\n7 8";  // ends without a line end, exactly at a block boundary
  std::ofstream(path, std::ios::binary) << bytes;
  test::ChildRun run = test::RunInChild([&] {
    // Reads pairs until BeginRead, a GetReal or EndRead fails, recording each as "t,c;" with six
    // decimals.
    auto read_all = [] {
      std::string got;
      float t = 0, c = 0;
      while (BeginRead(Unit::Number(4), true) == 0 && GetReal(t) == 0 && GetReal(c) == 0 && EndRead() == 0) {
        got += std::to_string(t) + "," + std::to_string(c) + ";";
      }
      return got;
    };
    // Connect is repeated before each pass, so every pass starts from a new connection to the same
    // file.
    Connect(4, path.string());
    const std::string direct = read_all();
    Connect(4, path.string());
    // A limit of 100, below the file size, gives 100 bytes with too_large set.
    const DataText cut = ReadDataFileWhole(4, 100);
    Connect(4, path.string());
    const DataText whole = ReadDataFileWhole(4, bytes.size());
    // From here unit 4 reads the bytes held in memory. The second read_all must match the direct
    // one, which ends with the pair 7, 8.
    ReadDataFileFrom(4, whole.bytes, whole.refused);
    const std::string from_memory = read_all();
    std::printf("%d %d %zu %d %d %d", direct == from_memory, direct.ends_with("7.000000,8.000000;"), cut.bytes.size(),
                cut.too_large, whole.too_large, whole.bytes == bytes);
    std::fflush(stdout);
  });
  EXPECT_EQ(run.out, "1 1 100 1 0 1");
}

}  // namespace
}  // namespace zel::recio
