#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "recio/connect.h"
#include "recio/freeform.h"
#include "recio/input.h"
#include "recio/report.h"
#include "runtime/fpenv.h"
#include "tests/support/child_run.h"
#include "tests/support/scratch_dir.h"

namespace zel::recio {
namespace {

// A stream over bytes in memory, handed out `chunk` bytes per read.
struct Source {
  std::string bytes;
  std::size_t chunk = kFileBlock;
  std::size_t at = 0;
  int reads = 0;
  static long Read(void* context, char* buffer, std::size_t size) {
    auto& s = *static_cast<Source*>(context);
    ++s.reads;
    std::size_t n = std::min({size, s.chunk, s.bytes.size() - s.at});
    s.bytes.copy(buffer, n, s.at);
    s.at += n;
    return static_cast<long>(n);
  }
};

ByteStream StreamOver(Source& source, bool console = false, bool terminal = false) {
  ByteStream stream;
  stream.read = &Source::Read;
  stream.read_context = &source;
  stream.block = console ? kConsoleBlock : kFileBlock;
  stream.console = console;
  stream.terminal = terminal;
  stream.limit_typed_line = console;
  return stream;
}

// Shortest round-trip text; "u" for a value left unchanged.
std::string Show(float v) {
  if (v == -99.0f) return "u";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// How a pair's statement takes its bytes: values straight from the buffer
// where they are, every byte through Next one at a time (a record limit
// that no record reaches), or a whole record of two plain numbers at once
// where it is buffered (the values from the buffer otherwise).
enum class Way { kBuffered, kByteByByte, kWholeRecord };

// Reads pairs as the program does: "(t,c)" per complete pair, "[t]eof" for
// end of file after the time, "eof", or "E<number>" for a failure. With
// `stream_state`, each pair is followed by where the stream stands: the
// bytes taken of the current record, and "r" after a CR taken as a line end.
std::string ReadPairs(const std::string& bytes, std::size_t chunk, Way way = Way::kBuffered,
                      bool stream_state = false, std::size_t longest_record = 0) {
  Source source{bytes, chunk};
  ByteStream stream = StreamOver(source);
  stream.longest_record = longest_record;
  if (way == Way::kByteByByte) stream.longest_record = static_cast<std::size_t>(-1);
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    FreeFormState state;
    float t = -99.0f, c = -99.0f;
    const auto state_shown = [&] {
      return stream_state ? std::to_string(stream.record_length) + (stream.after_cr ? "r" : "") : std::string();
    };
    if (way == Way::kWholeRecord && TakePlainPair(stream, t, c)) {
      out += "(" + Show(t) + "," + Show(c) + ")" + state_shown();
      continue;
    }
    int status = ScanReal(stream, state, t);
    if (status == kEndOfFile) return out + "eof";
    if (status == 0) status = ScanReal(stream, state, c);
    if (status == kEndOfFile) return out + "[" + Show(t) + "]eof";
    if (status == 0) status = FinishRecord(stream, state);
    if (status != 0) return out + "E" + std::to_string(status);
    out += "(" + Show(t) + "," + Show(c) + ")" + state_shown();
  }
  return out + "...";
}

TEST(FreeFormRead, PairsAlikeWhateverTheReadSizes) {
  const std::string kLong(600, '1');
  struct Row { std::string input, pairs; } rows[] = {
      {"0 0\n1.5,2.5\n3 4\n", "(0,0)(1.5,2.5)(3,4)eof"},
      {"0 0\r\n1.5,2.5\r\n3 4\r\n", "(0,0)(1.5,2.5)(3,4)eof"},
      {"0 0\r1.5,2.5\r3 4\r", "(0,0)(1.5,2.5)(3,4)eof"},  // a lone CR is a line end
      {"1.0\n2.0\n\n\n3\n\n4\n", "(1,2)(3,4)eof"},
      {"1 2 3\n4 5\n", "(1,2)(4,5)eof"},
      {"2*5.0\n", "(5,5)eof"},
      {",7.0\n", "(u,7)eof"},
      {"1.0,,2.0\n", "(1,u)eof"},
      {"1.0 /\n3 4\n", "(1,u)(3,4)eof"},
      {"1e3 2d-1\n1.5-3 2+1\n", "(1000,0.2)(0.0015,20)eof"},
      {"5 6", "(5,6)eof"},
      {"5\n", "[5]eof"},
      {"1 , 2\n1\t,2\n1,\t2\n", "(1,2)(1,2)(1,2)eof"},
      {"1 ,,2\n, ,\n", "(1,u)(u,u)eof"},
      {"3*1\n7 8\n", "(1,1)(7,8)eof"},             // a repeat count ends with its statement
      {"2* 9\n2*,9\n2*\n9 8\n", "(u,u)(u,u)(u,u)(9,8)eof"},
      {"1*5 6\n+2*4\n", "(5,6)(4,4)eof"},
      {"2*/\n2*7/\n", "(u,u)(7,7)eof"},            // the repeat is served before the slash
      {"3.40282346638528859811704183484516925440e38 -1e-50\n", "(3.4028235e+38,-0)eof"},
      {"t c\n", "E6103"},
      {"5 6\n\x1a", "(5,6)E6103"},                // Ctrl-Z is no end of file in a data file
      {"1 2\n" + kLong + "\n", "(1,2)E6103"},      // longer than the token buffer
      {"*5\n", "E6101"},
      {"1.5*2\n", "E6101"},
      {"-2*1\n", "E6502"},
      {"0*1\n", "E6502"},
      {"2147483648*1\n", "E6100"},
      {"2147483647*1 \n", "(1,1)eof"},
      {"2*3*4\n", "E6503"},
      {"'a' 1\n", "E6504"},
      {"1 (1,2)\n", "E6504"},
      {"1e400 1\n", "E6102"},
      {"1e39 1\n", "E6104"},
  };
  for (const Row& row : rows) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, kFileBlock}) {
      SCOPED_TRACE(testing::PrintToString(row.input) + " read " + std::to_string(chunk) + " at a time");
      EXPECT_EQ(ReadPairs(row.input, chunk), row.pairs);
      EXPECT_EQ(ReadPairs(row.input, chunk, Way::kWholeRecord), row.pairs);
    }
  }
}

// Values taken straight from the buffer, and whole records of two plain
// numbers, read as those taken byte by byte: random records of numbers,
// separators, repeat counts, quotes, slashes and line ends of every kind,
// in reads of every size (so tokens and CR LF pairs fall across blocks).
TEST(FreeFormRead, BufferedTokensReadAsByteByByte) {
  const std::string_view pieces[] = {"0", "1", "25", ".5", "-3.25", "+7", "1e3", "2d-1", "1.5-3", "x", "NA",
                                     " ", "  ", "\t", ",", " , ", "/", "*", "2*", "'", "(", "\n", "\r\n",
                                     "\r", "\n\n", "1.000000000000000000001", ":", "9:", "e", "-.",
                                     "0.006927", "-0.012345", "9007199254740993", "1.", "+.5", "5.5.5"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) input += pieces[random() % std::size(pieces)];
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, kFileBlock}) {
      SCOPED_TRACE(testing::PrintToString(input) + " read " + std::to_string(chunk) + " at a time");
      const std::string byte_by_byte = ReadPairs(input, chunk, Way::kByteByByte, /*stream_state=*/true);
      ASSERT_EQ(ReadPairs(input, chunk, Way::kBuffered, true), byte_by_byte);
      ASSERT_EQ(ReadPairs(input, chunk, Way::kWholeRecord, true), byte_by_byte);
    }
  }
}

// Whole records after the first (which fills the buffer): leading blanks
// and empty lines, tabs, commas, a value on the next line, the rest of a
// record skipped to each kind of line end, and what is no plain number.
TEST(FreeFormRead, WholeRecordsReadAsTheStatementReadsThem) {
  const std::string inputs[] = {
      "0 0\n  1 2\n\n\t3\t4\t\n",      "0 0\r\n5 6 7\r\n8 9\r\n",       "0 0\r5 6 x\r7 8\r",
      "0 0\n1,2\n3, 4,\n5 ,6\n7,,8\n",  "0 0\n1\n2\n3 4 /\n",             "0 0\n-1.5 +.5\n1. -0\n",
      "0 0\n1e3 2\n1 2d1\n1x 2\n",      "0 0\n9007199254740993 1\n",       "0 0\n1.00000000000000000001 2\n",
      "0 0\n1 2*3\n2*1\n'1' 2\n",        "0 0\n1 2",                        "0 0\n1 2 3",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(ReadPairs(input, kFileBlock, Way::kWholeRecord, true),
              ReadPairs(input, kFileBlock, Way::kByteByByte, true));
  }
}

// A buffered record of two plain numbers is taken whole, and only it; any
// other record is left to the statement, untouched.
TEST(FreeFormRead, WholeRecordTakesExactlyOnePlainRecord) {
  struct Row { std::string bytes; bool taken; std::size_t position; float second; } rows[] = {
      {"1.5 -2\n3 4\n", true, 7, -2.0f},
      {"  1.5\t2, x y\r\n3 4\n", true, 13, 2.0f},  // after the CR: its LF is the next read's
      {"1.5,2\n", true, 6, 2.0f},
      {"1.5\n\n2\n3 4\n", true, 7, 2.0f},
      {"1e5 2\n", false, 0, 0.0f},
      {"1.5 2*3\n", false, 0, 0.0f},
      {"1.5 2 x", false, 0, 0.0f},  // no line end buffered
      {"1.5 /\n", false, 0, 0.0f},
      {"1.5 ,2\n", false, 0, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    Source source{row.bytes};
    ByteStream stream = StreamOver(source);
    ASSERT_NE(Peek(stream), kEndOfFile);  // fills the buffer
    float first = -99.0f, second = -99.0f;
    EXPECT_EQ(TakePlainPair(stream, first, second), row.taken);
    EXPECT_EQ(stream.position, row.position);
    EXPECT_EQ(first, row.taken ? 1.5f : -99.0f);
    EXPECT_EQ(second, row.taken ? row.second : -99.0f);
  }
}

// A record limit holds for every value, also one whose bytes are buffered:
// the 6th byte of a record of at most 5 ends the statement with 6407.
TEST(FreeFormRead, RecordLimitHoldsForBufferedValues) {
  for (const Way way : {Way::kBuffered, Way::kWholeRecord}) {
    EXPECT_EQ(ReadPairs("12 3\n12 34\n123456 7\n", kFileBlock, way, false, 5), "(12,3)(12,34)E6407");
  }
}

// Free-form character items: each takes a token as it stands; a repeat
// count serves the same token again; a null value leaves the item as it was.
TEST(FreeFormRead, CharacterItems) {
  Source source{"2*ab cd,,'e'\n"};
  ByteStream stream = StreamOver(source);
  FreeFormState state;
  std::string got;
  for (int item = 0; item < 5; ++item) {
    char text[3] = {'?', '?', '?'};
    ASSERT_EQ(ScanCharacter(stream, state, text, sizeof text), 0);
    got += std::string(text, sizeof text) + "|";
  }
  EXPECT_EQ(got, "ab |ab |cd |???|'e'|");
}

// A file without a final line end whose size is a whole number of blocks:
// the last pair is still read.
TEST(FreeFormRead, LastLineWithoutLineEndAtBlockBoundary) {
  for (std::size_t size : {kFileBlock, 2 * kFileBlock}) {
    std::string bytes = std::string(size - 4, '\n') + "5 6";
    bytes.insert(0, "1");
    SCOPED_TRACE(size);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(ReadPairs(bytes, kFileBlock), "(1,5)eof");
  }
}

TEST(RealConversion, TokensToBitsOrErrors) {
  const std::string kFltMaxPlus2e75 = "340282346638528897590636046441678635008";  // the largest accepted value
  const std::string kNextDouble = "340282346638528935369567909398840344576";    // one double above it
  struct Row { std::string token; std::uint32_t bits; int error; } rows[] = {
      {"5", 0x40a00000, 0},           {"5.", 0x40a00000, 0},        {".5", 0x3f000000, 0},
      {"+1", 0x3f800000, 0},          {"-2.5", 0xc0200000, 0},      {"1D3", 0x447a0000, 0},
      {"0.1", 0x3dcccccd, 0},         {"1.5-3", 0x3ac49ba6, 0},     {"-0", 0x80000000, 0},
      {"0e999999999999", 0, 0},       {"1e-45", 0x00000001, 0},     {"1e-50", 0, 0},
      {"1e-99999999999", 0, 0},       {"3.40282346638528859811704183484516925440e38", 0x7f7fffff, 0},
      {"3.4028235e38", 0, 6104},  // FLT_MAX's shortest text lies above FLT_MAX + 2^75
      {"1.00000005960464477539062501", 0x3f800000, 0},  // through double: ties to even
      {kFltMaxPlus2e75, 0x7f7fffff, 0}, {kNextDouble, 0, 6104},  {"1e39", 0, 6104},
      {"1e309", 0, 6102},             {"-1e99999999999", 0, 6102},
      {"", 0, 6103},   {".", 0, 6103},   {"+", 0, 6103},   {"e5", 0, 6103},   {".e5", 0, 6103},
      {"1e", 0, 6103}, {"1e+", 0, 6103}, {"1+", 0, 6103},  {"1.5.3", 0, 6103}, {"1x", 0, 6103},
      {"inf", 0, 6103}, {"nan", 0, 6103}, {"0x10", 0, 6103}, {"1\x1a", 0, 6103}, {"--1", 0, 6103},
      {std::string(519, '0') + "7", 0x40e00000, 0}, {std::string(521, '0'), 0, 6103},
      {"0." + std::string(518, '3'), 0x3eaaaaab, 0},  // every digit significant, the longest token
      // Either side of the limits of the one-pass conversion (2^53, 10^±22).
      {"9007199254740992", 0x5a000000, 0}, {"9007199254740993", 0x5a000000, 0},  {"1e22", 0x64078678, 0},
      {"1e23", 0x65a96816, 0},             {"4.5e-22", 0x1c080110, 0},           {"4.5e-23", 0x1a599b4d, 0},
      {"-0.0e5", 0x80000000, 0},
  };
  // Traps are on as in a real run: no conversion may raise one.
  test::ChildRun run = test::RunInChild([&] {
    fpenv::EnableTraps();
    for (const Row& row : rows) {
      float value = 0.0f;
      int error = ConvertReal(row.token, value);
      std::uint32_t bits = error == 0 ? std::bit_cast<std::uint32_t>(value) : 0;
      if (error != row.error || bits != row.bits) {
        std::printf("%s -> %d %08x\n", row.token.c_str(), error, static_cast<unsigned>(bits));
      }
    }
    std::fflush(stdout);
  });
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ConsoleStream, RefillRules) {
  struct Row { const char* name; std::string bytes; bool terminal; std::size_t chunk; std::string expect; } rows[] = {
      {"Ctrl-Z third from the end", "ab\x1a\r\n", false, 132, "eof"},
      {"Ctrl-Z Enter from a terminal", "\x1a\n", true, 132, "eof"},
      {"Ctrl-Z LF from a pipe is data", "\x1a\n", false, 132, "1a|eof"},
      {"typed line of 130 characters", std::string(130, 'x') + "\r\n", true, 132, "x*130|eof"},
      {"typed line too long", std::string(132, 'x'), true, 132, "E6407"},
      {"piped line of 200 characters", std::string(200, 'x') + "\n", false, 132, "x*200|eof"},
      {"a reply in two pieces is one line", "ab\r\ncd", false, 3, "ab|cd|eof"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Source source{row.bytes, row.chunk};
    ByteStream stream = StreamOver(source, /*console=*/true, row.terminal);
    std::string got, line;
    for (;;) {
      int byte = Next(stream);
      if (byte == kLineEnd || !IsByte(byte)) {
        if (!line.empty()) got += (line.size() > 2 ? "x*" + std::to_string(line.size()) : line) + "|";
        line.clear();
        if (byte == kEndOfFile) got += "eof";
        if (byte > 0xFF) got += "E" + std::to_string(byte);
        if (!IsByte(byte)) break;
      } else {
        line += byte == 0x1a ? std::string("1a") : std::string(1, static_cast<char>(byte));
      }
    }
    EXPECT_EQ(got, row.expect);
    int reads = source.reads;
    EXPECT_FALSE(IsByte(Next(stream)));
    if (row.expect.ends_with("eof")) {
      EXPECT_EQ(source.reads, reads) << "end of input is not read twice";
    }
  }
}

// A reply whose pieces end inside a line, followed by a Ctrl-Z block: the
// Ctrl-Z is end of input, so the open line is completed first.
TEST(ConsoleStream, CtrlZBlockCompletesAnOpenLine) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Source source{"abc\x1a\r\n", 3};
    ByteStream stream = StreamOver(source, /*console=*/true, terminal);
    std::string got;
    for (int byte = Next(stream); IsByte(byte); byte = Next(stream)) {
      got += byte == kLineEnd ? '|' : static_cast<char>(byte);
    }
    EXPECT_EQ(got, "abc|");
    EXPECT_EQ(Next(stream), kEndOfFile);
  }
}

// Console reads in a child with standard input piped: the statements, their
// end-of-file handling and the failure reports.
TEST(ConsoleRead, ReplyWithA) {
  struct Row { std::string input, format; std::size_t length; std::string expect; } rows[] = {
      {"data.txt\n", "(a10)", 10, "[data.txt  ]"},
      {"mydata.text\n", "(a10)", 10, "[mydata.tex]"},
      {"\n", "(a10)", 10, "[          ]"},
      {" \tx\r\n", "(A10)", 10, "[ \tx       ]"},
      {"abcdef\n", "(a3)", 5, "[abc  ]"},
      {"abcdef\n", "(a6)", 3, "[def]"},
      {"abcdef\n", "( 2X, A )", 3, "[cde]"},
      {"abc\ndef\n", "(/a3)", 3, "[def]"},       // a slash ends the record
      {"abc\ndef\nghi\n", "(//a3)", 3, "[ghi]"},
      {std::string(259, 'n') + "tail\n", "(a259)", 259, "[" + std::string(259, 'n') + "]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input + " " + row.format);
    test::ChildRun run = test::RunInChild(
        [&] {
          std::string name(row.length, '?');
          BeginRead(kDefaultUnit, row.format, false);
          GetCharacter(name.data(), name.size());
          EndRead();
          std::printf("[%s]", name.c_str());
          std::fflush(stdout);
        },
        row.input + "next\n");
    EXPECT_EQ(run.out, row.expect);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ConsoleRead, FailuresEndTheRunWithTheirReport) {
  struct Row { std::string input, format; std::string report; } rows[] = {
      {"", "(a10)", "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"\x1a\r\n", "(a10)", "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"},
      {"x\n", "(f10.2)", "\r\nrun-time error F6200: READ(CON)\r\n- format not understood for input\r\n"},
      {"x\n", "(a10", "\r\nrun-time error F6200: READ(CON)\r\n- format not understood for input\r\n"},
      {"x\n", "(a10) x", "\r\nrun-time error F6200: READ(CON)\r\n- format not understood for input\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    test::ChildRun run = test::RunInChild(
        [&] {
          char name[10];
          BeginRead(kDefaultUnit, row.format, false);
          GetCharacter(name, sizeof name);
          std::printf("returned");
        },
        row.input);
    EXPECT_EQ(run.err, row.report);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(DataFileRead, FailureReportNamesTheFile) {
  const test::ScratchDir dir("recio_input_");
  const std::string path = dir / "pairs.dat";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("1 2\nt c\n", f);
  std::fclose(f);
  test::ChildRun run = test::RunInChild([&] {
    Connect(kDataFileUnit, path);
    for (;;) {
      float t = 0, c = 0;
      if (BeginRead(Unit::Number(kDataFileUnit), true) != 0 || GetReal(t) != 0 || GetReal(c) != 0 || EndRead() != 0) break;
      std::printf("(%g,%g)", t, c);
      std::fflush(stdout);
    }
  });
  EXPECT_EQ(run.out, "(1,2)");
  EXPECT_EQ(run.err, "\r\nrun-time error F6103: READ(" + path + ")\r\n- invalid real number\r\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace zel::recio
