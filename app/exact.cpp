// The exact columns and the reading checks of a batch row.
#include "app/exact.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/peak_area.h"
#include "recio/unit.h"

namespace zel::app {
namespace {

using recio::DoublePair;

constexpr std::size_t kShownText = 40;
// Values up to this size give trapezoids and sums far from the double limit.
constexpr int kSafeExponent = 500;
constexpr std::string_view kMissingMarkers[] = {"NA", "NaN", "ND", "BLQ", "BQL", "<LOQ", "LLOQ", "-"};
constexpr std::array<unsigned char, 3> kByteOrderMark = {0xEF, 0xBB, 0xBF};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A line of the text: [begin, end) without its line end; `next` is where the
// following line begins. LF, CR LF and a lone CR each end a line.
struct Line {
  std::size_t begin = 0, end = 0, next = 0;
};

Line LineAt(std::string_view text, std::size_t begin) {
  Line line{begin, begin, begin};
  while (line.end < text.size() && text[line.end] != '\n' && text[line.end] != '\r') ++line.end;
  line.next = line.end;
  if (line.next < text.size()) {
    line.next += text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n' ? 2 : 1;
  }
  return line;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool IsMissing(std::string_view field) {
  return field.empty() || std::any_of(std::begin(kMissingMarkers), std::end(kMissingMarkers),
                                      [&](std::string_view marker) { return EqualIgnoringCase(field, marker); });
}

// The first two fields of a line as a table export has them: cells are
// separated by tabs, commas and semicolons (an empty cell is an empty
// field), and the blanks inside a cell separate fields too. Fewer when the
// line has fewer. A semicolon counts here even where the reader does not
// take it as a separator: `0;0` is a pair line the reader refuses, not a
// header to skip.
std::vector<std::string_view> LeadingFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t p = 0;
  while (fields.size() < 2 && p <= line.size()) {
    const std::size_t cell_end = std::min(line.find_first_of("\t,;", p), line.size());
    std::string_view cell = line.substr(p, cell_end - p);
    bool empty = true;
    for (std::size_t q = 0; q < cell.size() && fields.size() < 2;) {
      if (cell[q] == ' ') {
        ++q;
        continue;
      }
      const std::size_t word_end = std::min(cell.find(' ', q), cell.size());
      fields.push_back(cell.substr(q, word_end - q));
      empty = false;
      q = word_end;
    }
    if (empty && fields.size() < 2) fields.push_back({});
    p = cell_end + 1;
  }
  return fields;
}

// A first field that starts a pair: a number, or a repeat count and what it
// repeats (‹2*5.0›).
bool StartsAPair(std::string_view field) {
  const std::size_t star = field.find('*');
  if (star != std::string_view::npos && star > 0) {
    return std::all_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(star), IsDigit);
  }
  return recio::IsRealToken(field);
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A comma between two digits becomes a point, a semicolon a comma.
void ReadDecimalCommas(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';') {
      text[i] = ',';
    } else if (text[i] == ',' && i > 0 && i + 1 < text.size() && IsDigit(text[i - 1]) && IsDigit(text[i + 1])) {
      text[i] = '.';
    }
  }
}

// Drops the byte-order mark, the lines before the first pair that do not
// start with a number, and the lines with a missing time or concentration.
void DropWhatIsNotData(std::string& text, std::vector<std::string>& flags) {
  if (text.size() >= kByteOrderMark.size() &&
      std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), text.begin(),
                 [](unsigned char mark, char c) { return mark == static_cast<unsigned char>(c); })) {
    text.replace(0, kByteOrderMark.size(), kByteOrderMark.size(), ' ');
    flags.emplace_back("bom");
  }
  std::size_t skipped = 0, dropped = 0;
  bool pairs_begun = false;
  for (std::size_t begin = 0; begin < text.size();) {
    const Line line = LineAt(text, begin);
    begin = line.next;
    const std::string_view bytes = std::string_view(text).substr(line.begin, line.end - line.begin);
    if (IsBlankLine(bytes)) continue;
    const std::vector<std::string_view> fields = LeadingFields(bytes);
    const bool missing = std::any_of(fields.begin(), fields.end(), IsMissing);
    const bool header = !pairs_begun && !missing && !StartsAPair(fields[0]);
    if (!missing && !header) {
      pairs_begun = true;
      continue;
    }
    ++(missing ? dropped : skipped);
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(line.begin), text.begin() + static_cast<std::ptrdiff_t>(line.end),
              ' ');
  }
  if (skipped > 0) flags.push_back("skipped-lines:" + std::to_string(skipped));
  if (dropped > 0) flags.push_back("missing-dropped:" + std::to_string(dropped));
}

// A line of two or more fields (separated by blanks, tabs or semicolons)
// where a field holds a comma between two digits.
bool HasDecimalCommas(std::string_view line) {
  int fields = 0;
  bool comma_between_digits = false;
  bool in_field = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == ';') {
      in_field = false;
      continue;
    }
    if (!in_field) ++fields;
    in_field = true;
    if (c == ',' && i > 0 && i + 1 < line.size() && IsDigit(line[i - 1]) && IsDigit(line[i + 1])) {
      comma_between_digits = true;
    }
  }
  return fields >= 2 && comma_between_digits;
}

bool AnyLineHasDecimalCommas(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return false;
  for (std::size_t begin = 0; begin < text.size();) {
    const Line line = LineAt(text, begin);
    if (HasDecimalCommas(text.substr(line.begin, line.end - line.begin))) return true;
    begin = line.next;
  }
  return false;
}

// The bytes of the character at `at`: a UTF-8 lead byte with the
// continuation bytes that follow it (as many as it announces), or one byte.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < announced && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// `line N: "TEXT"`: the line of `offset` and the text from there to the end
// of its cell (a tab, a comma or the line end; a semicolon only where it
// separates values, which is where --decimal-comma made it a comma), taken
// from the file's own bytes, at most kShownText bytes of whole characters.
// Control characters and a byte-order mark, which would not show, are shown
// as ?.
std::string PlaceFlag(std::string_view bytes, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t number = 1;
  for (std::size_t begin = 0;;) {
    const Line line = LineAt(text, begin);
    if (line.next > offset || line.next == begin) break;
    begin = line.next;
    ++number;
  }
  const std::size_t end = std::min(text.find_first_of("\t,\r\n", offset), text.size());
  std::string_view cell = bytes.substr(offset, end - offset);
  while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
  std::string shown;
  for (std::size_t i = 0; i < cell.size();) {
    const auto c = static_cast<unsigned char>(cell[i]);
    std::size_t length = CharacterLength(cell, i);
    std::string_view piece = cell.substr(i, length);
    if (cell.substr(i).starts_with(std::string_view(reinterpret_cast<const char*>(kByteOrderMark.data()), 3))) {
      length = kByteOrderMark.size();
      piece = "?";
    } else if (c < 0x20 || c == 0x7f) {
      piece = "?";
    }
    if (shown.size() + piece.size() > kShownText) break;  // a character is shown whole or not at all
    shown += piece;
    i += length;
  }
  return "line " + std::to_string(number) + ": \"" + shown + "\"";
}

// Compensated summation of the trapezoids, over values scaled by powers of
// two so that no difference, product or sum can overflow.
double TrapezoidSum(std::span<const DoublePair> pairs) {
  double largest_t = 0.0, largest_c = 0.0;
  for (const DoublePair& p : pairs) {
    largest_t = std::max(largest_t, std::fabs(p.t));
    largest_c = std::max(largest_c, std::fabs(p.c));
  }
  const int scale_t = largest_t > 0x1p500 ? std::ilogb(largest_t) - kSafeExponent : 0;
  const int scale_c = largest_c > 0x1p500 ? std::ilogb(largest_c) - kSafeExponent : 0;
  auto t = [&](std::size_t i) { return scale_t == 0 ? pairs[i].t : std::ldexp(pairs[i].t, -scale_t); };
  auto c = [&](std::size_t i) { return scale_c == 0 ? pairs[i].c : std::ldexp(pairs[i].c, -scale_c); };

  double sum = 0.0, compensation = 0.0;
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const double term = (t(i) - t(i - 1)) * (c(i - 1) + c(i)) * 0.5;
    const double next = sum + term;
    compensation += std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
    sum = next;
  }
  sum += compensation;
  const int scale = scale_t + scale_c;
  if (scale == 0 || sum == 0.0) return sum;
  if (std::ilogb(sum) + scale > std::numeric_limits<double>::max_exponent - 1) {
    return std::copysign(std::numeric_limits<double>::infinity(), sum);  // beyond the double range
  }
  return std::ldexp(sum, scale);
}

// The legacy reads stop after the pair beyond the table's limit: a failure
// later than that does not reach them, one before it or a value beyond the
// single range among the pairs they read does (they then read themselves).
std::optional<LegacyPairs> LegacyPairsOf(const recio::DoublePairs& read) {
  const auto limit = static_cast<std::size_t>(kMaxPairs);
  if (read.status != 0 && read.pairs.size() <= limit) return std::nullopt;
  LegacyPairs legacy;
  legacy.too_many = read.pairs.size() > limit;
  // The pair beyond the limit is read too (then the reads stop), so it must
  // fit as well; the table keeps the first `limit`.
  const std::size_t taken = std::min(read.pairs.size(), limit + 1);
  for (std::size_t i = 0; i < taken; ++i) {
    float t = 0.0f, c = 0.0f;
    if (!recio::SingleFromDouble(read.pairs[i].t, t) || !recio::SingleFromDouble(read.pairs[i].c, c)) {
      return std::nullopt;
    }
    if (i < limit) legacy.t.push_back(t), legacy.c.push_back(c);
  }
  return legacy;
}

// What the batch run read from its data file; alive for the whole run,
// since unit 4 reads the prepared text.
struct BatchData {
  recio::DataText file;
  PreparedText prepared;
};

BatchData g_batch_data;

}  // namespace

bool ReadDataFileForBatch(ReadingOptions options, ExactReading& reading) {
  BatchData& data = g_batch_data;
  data.file = recio::ReadDataFileWhole(recio::kDataFileUnit, kLargestBatchFile);
  if (data.file.too_large) return false;
  PrepareText(data.file.bytes, options, data.prepared);
  recio::ReadDataFileFrom(recio::kDataFileUnit, data.prepared.text, data.file.refused);
  reading = ReadExact(data.file.bytes, data.prepared, options);
  if (data.file.refused) reading.exact.reset();  // the pairs after the refused read are unknown
  return true;
}

std::string_view DataFileBytes() { return g_batch_data.file.bytes; }

void PrepareText(std::string_view bytes, ReadingOptions options, PreparedText& prepared) {
  prepared.flags.clear();
  prepared.changed.clear();
  prepared.text = bytes;
  if (!options.lenient && !options.decimal_comma) return;
  prepared.changed.assign(bytes);
  if (options.decimal_comma) ReadDecimalCommas(prepared.changed);
  if (options.lenient) DropWhatIsNotData(prepared.changed, prepared.flags);
  prepared.text = prepared.changed;
}

ExactReading ReadExact(std::string_view bytes, const PreparedText& prepared, ReadingOptions options) {
  ExactReading reading;
  reading.flags = prepared.flags;
  recio::DoublePairs read = recio::ReadDoublePairs(prepared.text);
  const std::vector<DoublePair>& file_order = read.pairs;
  reading.legacy = LegacyPairsOf(read);

  bool descending = false;
  for (std::size_t i = 1; i < file_order.size() && !descending; ++i) {
    descending = file_order[i].t < file_order[i - 1].t;
  }
  // In time order: a sorted copy only when the file is not in order already.
  std::vector<DoublePair> sorted;
  if (descending) {
    sorted = file_order;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.t < b.t; });
  }
  const std::span<const DoublePair> pairs = descending ? std::span<const DoublePair>(sorted) : file_order;
  bool repeated = false;
  for (std::size_t i = 1; i < pairs.size() && !repeated; ++i) repeated = pairs[i].t == pairs[i - 1].t;

  if (descending) reading.flags.emplace_back("times-not-ascending");
  if (repeated) reading.flags.emplace_back("repeated-time");
  if (!options.decimal_comma && AnyLineHasDecimalCommas(prepared.text)) reading.flags.emplace_back("decimal-comma");
  if (read.text_ignored) reading.flags.emplace_back("text-ignored");
  if (pairs.size() > static_cast<std::size_t>(kMaxPairs)) reading.flags.emplace_back("too-many-points");
  if (read.status != 0) {
    reading.flags.push_back(PlaceFlag(bytes, prepared.text, read.failure_at));
  } else {
    reading.exact = ComputeExact(pairs);
  }
  reading.file_order = std::move(read.pairs);
  return reading;
}

ExactResult ComputeExact(std::span<const DoublePair> pairs) {
  ExactResult result;
  result.points = pairs.size();
  if (pairs.empty()) return result;
  std::size_t largest = 0;
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    if (pairs[i].c > pairs[largest].c) largest = i;
  }
  result.cmax = pairs[largest].c;
  result.tmax = pairs[largest].t;
  for (std::size_t i = pairs.size(); i-- > 0;) {
    if (pairs[i].c > 0.0) {
      result.clast = pairs[i].c;
      result.tlast = pairs[i].t;
      break;
    }
  }
  result.auc_trapezoid = TrapezoidSum(pairs);
  return result;
}

bool LegacyInexact(float area_under, double auc_trapezoid) {
  return std::fabs(static_cast<double>(area_under) - auc_trapezoid) > 1e-4 * std::fabs(auc_trapezoid);
}

bool IsWarningFlag(std::string_view flag) {
  return flag == "times-not-ascending" || flag == "repeated-time" || flag == "decimal-comma" ||
         flag == "legacy-inexact";
}

std::string DoubleText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace zel::app
