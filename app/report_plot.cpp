// The plot of one file's profile: two views (linear and semi-logarithmic)
// of the pairs in time order, each an inline SVG of four parts: the axes,
// the curve (one path, used for the line and for the shaded area), the
// marks of single pairs and the legend.
#include "app/report_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/report_axis.h"
#include "app/report_decimate.h"

namespace zel::app {

const std::string_view kPlotStyle = R"(
.plot input{margin:0 4px 0 14px}.plot label{font-size:13px;color:#445}
.plot svg.log,.plot input.vg:checked~svg.lin{display:none}.plot input.vg:checked~svg.log{display:block}
.grid{stroke:#edf0f4;fill:none}.frame{fill:none;stroke:#b8c2cf}.zero{stroke:#8894a3}
.xt,.yt{font-size:12px;fill:#556}.xt{text-anchor:middle}.yt{text-anchor:end;dominant-baseline:central}
.at{font-size:13px;fill:#334;text-anchor:middle}.lg{font-size:12.5px}.none{font-size:15px;fill:#778;text-anchor:middle}
.area{fill:#3b82c4;fill-opacity:.18;stroke:none}.line{fill:none;stroke:#1f5fae;stroke-width:1.6;stroke-linejoin:round}
.pt{fill:#1f5fae}.oo{fill:none;stroke:#c81e1e;stroke-width:2}.rp{fill:none;stroke:#7a3fc4;stroke-width:1.8}
.t0{stroke:#d9730d;stroke-width:1.6;stroke-dasharray:5 4}.t0p{fill:#fff;stroke:#d9730d;stroke-width:2}
.k-line{fill:#1f5fae}.k-t0{fill:#d9730d}.k-oo{fill:#c81e1e;font-weight:600}.k-rp{fill:#7a3fc4;font-weight:600}.k-log{fill:#667}
)";

std::string Escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

namespace {

constexpr double kWidth = 720, kLeft = 78, kRight = 18, kPlotHeight = 250, kBottom = 52;
constexpr double kTitleLine = 15;            // between the lines of the rotated axis title
constexpr std::size_t kMostTitleLines = 3;
constexpr double kColumn = 4.0;             // pixels per decimation column: at most one pair per pixel
constexpr std::size_t kFewPairs = 60;       // every pair is marked up to this many
constexpr std::size_t kMostFlagMarks = 200;  // out-of-order and repeated pairs ringed

struct Pair {
  double t, c;
  std::size_t index;  // in the file
  bool out_of_order = false, repeated = false;
};

// Values of this size or beyond, and below its reciprocal but for zero,
// are left out of the plot: every range, step and tick of what is left
// stays far inside the double range.
constexpr double kLargestPlotted = 1e300;

bool Plotted(double value) {
  const double size = std::fabs(value);
  return value == 0.0 || (size < kLargestPlotted && size > 1.0 / kLargestPlotted);
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the legend, or the empty plot, says of the pairs Plotted leaves out.
std::string LeftOut(std::size_t n) {
  return Count(n, "pair", "pairs") + " of 1e300 or more, or below 1e-300, in size left out";
}

struct Profile {
  std::vector<Pair> pairs;
  std::size_t left_out = 0;  // pairs with a value beyond what is plotted
};

// The profile as the exact area integrates it: the pairs of the exact
// reading sorted by time, pairs of equal time in file order. A pair whose
// time is below the one before it in the file is out of order; a pair
// whose time the pair before it in time order has is repeated (so the
// marks fire where the reading's flags do).
Profile TimeOrder(const BatchRow& row) {
  const std::vector<recio::DoublePair>& read = row.exact_pairs;
  Profile profile;
  profile.pairs.reserve(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!Plotted(read[i].t) || !Plotted(read[i].c)) {
      ++profile.left_out;
      continue;
    }
    profile.pairs.push_back({read[i].t, read[i].c, i, i > 0 && read[i].t < read[i - 1].t});
  }
  std::vector<Pair>& pairs = profile.pairs;
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.t < b.t; });
  for (std::size_t i = 1; i < pairs.size(); ++i) pairs[i].repeated = pairs[i].t == pairs[i - 1].t;
  return profile;
}

// Data value to pixel along one axis; in a logarithmic scale low and high
// are decimal exponents.
struct Scale {
  double low, high, pixel_low, pixel_high;
  bool log = false;
  double operator()(double value) const {
    const double u = log ? Log10(value) : value;
    return pixel_low + (u - low) / (high - low) * (pixel_high - pixel_low);
  }
};

struct View {
  bool log;
  double top;   // of the plotting area, below the legend
  double left;  // of the plotting area, right of the axis title's lines
  Scale x, y;
  std::vector<Tick> x_ticks, y_ticks;
  std::vector<std::string> y_title;  // the concentration axis title's lines, escaped
  double Bottom() const { return top + kPlotHeight; }
  double Width() const { return kWidth - left - kRight; }
  bool Shows(const Pair& p) const { return !log || p.c > 0.0; }
};

// A range of one value is widened, so that a single value sits inside.
void Widen(double& low, double& high) {
  if (high > low) return;
  const double pad = low != 0.0 ? std::fabs(low) * 0.5 : 1.0;
  low -= pad;
  high += pad;
}

Scale TimeScale(const std::vector<Pair>& pairs, bool zero_too, double left) {
  double low = pairs.front().t, high = pairs.back().t;
  if (zero_too) low = std::min(low, 0.0);
  Widen(low, high);
  return {low, high, left, kWidth - kRight};
}

std::string Attribute(std::string_view name, double pixel) {
  std::string text = " ";
  text += name;
  text += "=\"";
  text += Tenths(pixel);
  text += '"';
  return text;
}

// ---- the legend: items laid out in lines that wrap to the plot's width.
struct LegendItem {
  std::string_view kind;  // k-line, k-t0, k-oo, k-rp, k-log
  std::string text;       // already escaped
};

// Width of a legend text in pixels: a generous estimate of 7.2 pixels per
// character of the 12.5 px font, so a line never runs past the edge.
double TextWidth(std::string_view text) {
  std::size_t characters = 0;
  for (unsigned char ch : text) characters += (ch & 0xC0) != 0x80 && ch != '&' ? 1 : 0;
  return 7.2 * static_cast<double>(characters);
}

// ---- the rotated axis title.
bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters of a UTF-8 text.
std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char b) { return !Continues(b); }));
}

// The bytes of the first `characters` characters of a UTF-8 text.
std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++at) {
    if (!Continues(text[at]) && n++ == characters) break;
  }
  return at;
}

// The title in lines that each fit along the plot's height (8 pixels per
// character of its 13 px font, a generous estimate): broken at blanks, a
// word too long for a line between any two characters; at most
// kMostTitleLines, the last then cut short with an ellipsis. Escaped.
std::vector<std::string> TitleLines(std::string_view text) {
  constexpr auto kRoom = static_cast<std::size_t>((kPlotHeight - 10) / 8.0);
  std::vector<std::string> lines(1);
  auto add = [&](std::string_view word) {
    if (!lines.back().empty() && CodePoints(lines.back()) + 1 + CodePoints(word) > kRoom) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    for (; CodePoints(word) > kRoom; word.remove_prefix(PrefixBytes(word, kRoom))) {
      add(word.substr(0, PrefixBytes(word, kRoom)));
    }
    if (!word.empty()) add(word);
  }
  if (lines.size() > kMostTitleLines) {
    lines.resize(kMostTitleLines);
    std::string& last = lines.back();
    last.resize(PrefixBytes(last, kRoom - 1));
    last += "\xE2\x80\xA6";  // an ellipsis
  }
  for (std::string& line : lines) line = Escape(line);
  return lines;
}

struct Legend {
  std::string svg;
  double height = 0;
};

Legend LegendPart(const std::vector<LegendItem>& items) {
  constexpr double kGap = 18, kLineHeight = 17, kStart = 12;
  const double room = kWidth - kStart - kRight;
  Legend legend;
  double x = kStart;
  int lines = 0;
  for (const LegendItem& item : items) {
    const double width = TextWidth(item.text);
    const bool first_on_line = lines == 0 || x + width > kStart + room;
    if (first_on_line) {
      if (lines > 0) legend.svg += "</text>";
      legend.svg += "<text class=\"lg\"" + Attribute("x", kStart) + Attribute("y", 18 + kLineHeight * lines) + ">";
      ++lines;
      x = kStart;
    }
    legend.svg += "<tspan class=\"";
    legend.svg += item.kind;
    legend.svg += first_on_line ? "\">" : "\" dx=\"18\">";
    legend.svg += item.text + "</tspan>";
    x += width + kGap;
  }
  if (lines > 0) legend.svg += "</text>";
  legend.height = 18 + kLineHeight * (lines - 1) + 14;
  return legend;
}

// ---- the axes: grid, ticks and their labels, the frame, the axis titles.
std::string AxesPart(const View& v, const PlotUnits& units) {
  std::string svg = "<g class=\"axes\"><path class=\"grid\" d=\"";
  auto line = [&svg](char move, double x, double y, char draw, double to) {
    svg += move;
    svg += Tenths(x);
    svg += ' ';
    svg += Tenths(y);
    svg += draw;
    svg += Tenths(to);
  };
  for (const Tick& tick : v.x_ticks) line('M', v.x(tick.value), v.top, 'V', v.Bottom());
  for (const Tick& tick : v.y_ticks) line('M', v.left, v.y(tick.value), 'H', kWidth - kRight);
  svg += "\"/>";
  for (const Tick& tick : v.x_ticks) {
    svg += "<text class=\"xt\"" + Attribute("x", v.x(tick.value)) + Attribute("y", v.Bottom() + 18) + ">";
    svg += tick.label + "</text>";
  }
  for (const Tick& tick : v.y_ticks) {
    svg += "<text class=\"yt\"" + Attribute("x", v.left - 8) + Attribute("y", v.y(tick.value)) + ">";
    svg += tick.label + "</text>";
  }
  svg += "<rect class=\"frame\"" + Attribute("x", v.left) + Attribute("y", v.top) + Attribute("width", v.Width()) +
         Attribute("height", kPlotHeight) + "/>";
  if (!v.log && v.y.low < 0.0) {
    svg += "<path class=\"zero\" d=\"M" + Tenths(v.left) + " " + Tenths(v.y(0.0)) + "H" + Tenths(kWidth - kRight) +
           "\"/>";
  }
  const std::string time_unit = units.time.empty() ? "" : " (" + Escape(units.time) + ")";
  svg += "<text class=\"at\"" + Attribute("x", v.left + v.Width() / 2) + Attribute("y", v.Bottom() + 40) +
         ">time t" + time_unit + "</text>";
  // The rotated title's lines stand side by side, left of the tick labels.
  svg += "<text class=\"at\" transform=\"translate(18," + Tenths(v.top + kPlotHeight / 2) + ") rotate(-90)\">";
  for (std::size_t i = 0; i < v.y_title.size(); ++i) {
    svg += i == 0 ? "<tspan x=\"0\">" : "<tspan x=\"0\"" + Attribute("dy", kTitleLine) + ">";
    svg += v.y_title[i] + "</tspan>";
  }
  return svg + "</text></g>";
}

// ---- the curve: the path through the drawn pairs, written once.
// Coordinates are kept in whole tenths of a pixel, and each step is written
// relative to the previous point, so rounding never accumulates.
class PathText {
 public:
  void Move(double x, double y) {
    x_ = std::llround(x * 10.0);
    y_ = std::llround(y * 10.0);
    text_ += 'M';
    text_ += TenthsText(x_);
    text_ += ' ';
    text_ += TenthsText(y_);
    relative_ = false;
  }
  void Line(double x, double y) {
    const long long to_x = std::llround(x * 10.0), to_y = std::llround(y * 10.0);
    const std::string dx = TenthsText(to_x - x_), dy = TenthsText(to_y - y_);
    text_ += relative_ ? (dx[0] == '-' ? "" : " ") : "l";
    text_ += dx;
    text_ += dy[0] == '-' ? "" : " ";
    text_ += dy;
    x_ = to_x;
    y_ = to_y;
    relative_ = true;
  }
  void Vertical(double y) {
    y_ = std::llround(y * 10.0);
    text_ += 'V';
    text_ += TenthsText(y_);
    relative_ = false;
  }
  const std::string& Text() const { return text_; }

 private:
  static std::string TenthsText(long long tenths) { return Tenths(static_cast<double>(tenths) / 10.0); }
  std::string text_;
  long long x_ = 0, y_ = 0;
  bool relative_ = false;
};

// The pairs to draw, in pieces of the curve: the runs of shown pairs in
// time order (a pair the view leaves out breaks the line), and of each run
// and each column of pixels the first, last, lowest and highest pair.
using Piece = std::vector<const Pair*>;

std::vector<Piece> DrawnPieces(const View& v, const std::vector<Pair>& pairs) {
  std::vector<Piece> pieces;
  for (std::size_t begin = 0; begin < pairs.size();) {
    if (!v.Shows(pairs[begin])) {
      ++begin;
      continue;
    }
    std::size_t end = begin;
    std::vector<double> x, y;
    for (; end < pairs.size() && v.Shows(pairs[end]); ++end) {
      x.push_back(v.x(pairs[end].t) - v.left);
      y.push_back(-v.y(pairs[end].c));
    }
    Piece& piece = pieces.emplace_back();
    for (std::size_t i : DecimatedIndices(x, y, kColumn)) piece.push_back(&pairs[begin + i]);
    begin = end;
  }
  return pieces;
}

// The curve's one path: with a shaded area, closed down to c = 0 at the
// first and the last time; the line then shows the same path clipped to
// the times between, so that it draws the curve and not those two edges.
std::string CurvePart(const View& v, const std::vector<Piece>& pieces, bool shaded, const std::string& id) {
  if (pieces.empty()) return "";
  PathText path;
  const double base = v.y(0.0);
  for (const Piece& piece : pieces) {
    if (shaded) {
      path.Move(v.x(piece.front()->t), base);
      path.Vertical(v.y(piece.front()->c));
    } else {
      path.Move(v.x(piece.front()->t), v.y(piece.front()->c));
    }
    for (std::size_t i = 1; i < piece.size(); ++i) path.Line(v.x(piece[i]->t), v.y(piece[i]->c));
    if (shaded) path.Vertical(base);
  }
  std::string svg = "<g class=\"curve\"><defs><path id=\"" + id + "\" d=\"" + path.Text() + "\"/>";
  if (!shaded) return svg + "</defs><use href=\"#" + id + "\" class=\"line\"/></g>";
  // The edges' strokes reach half the stroke width (0.8) into the plot:
  // clipped with a pixel to spare.
  const double first = v.x(pieces.front().front()->t) + 1, last = v.x(pieces.back().back()->t) - 1;
  svg += "<clipPath id=\"" + id + "k\"><rect" + Attribute("x", first) + " y=\"0\"" +
         Attribute("width", std::max(0.0, last - first)) + Attribute("height", v.Bottom() + kBottom) +
         "/></clipPath></defs>";
  svg += "<use href=\"#" + id + "\" class=\"area\"/>";
  return svg + "<use href=\"#" + id + "\" class=\"line\" clip-path=\"url(#" + id + "k)\"/></g>";
}

std::string Circle(std::string_view kind, double x, double y, std::string_view radius) {
  std::string svg = "<circle class=\"";
  svg += kind;
  svg += '"' + Attribute("cx", x) + Attribute("cy", y) + " r=\"";
  svg += radius;
  return svg + "\"/>";
}

// ---- the marks: single pairs when few, the pairs out of order or repeated,
// and the first pair moved to t = 0.
std::string MarksPart(const View& v, const std::vector<Pair>& pairs, const BatchRow& row) {
  std::string svg = "<g class=\"marks\">";
  if (pairs.size() <= kFewPairs) {
    for (const Pair& p : pairs) {
      if (v.Shows(p)) svg += Circle("pt", v.x(p.t), v.y(p.c), "2.6");
    }
  }
  std::size_t ringed = 0;
  for (const Pair& p : pairs) {
    if (!(p.out_of_order || p.repeated) || !v.Shows(p) || ringed == kMostFlagMarks) continue;
    ++ringed;
    if (p.out_of_order) svg += Circle("oo", v.x(p.t), v.y(p.c), "4.5");
    if (p.repeated) {
      svg += "<rect class=\"rp\"" + Attribute("x", v.x(p.t) - 6) + Attribute("y", v.y(p.c) - 6) +
             " width=\"12\" height=\"12\"/>";
    }
  }
  if (row.t0_point_added && row.t.size() >= 1) {
    // The run integrated again with the file's first time moved to 0.
    const std::size_t to = row.t.size() > 1 ? 1 : 0;
    const double c0 = row.c[0], c1 = row.c[to];
    if (!v.log || (c0 > 0.0 && c1 > 0.0)) {
      svg += "<path class=\"t0\" d=\"M" + Tenths(v.x(0.0)) + " " + Tenths(v.y(c0)) + "L" + Tenths(v.x(row.t[to])) +
             " " + Tenths(v.y(c1)) + "\"/>";
      svg += Circle("t0p", v.x(0.0), v.y(c0), "4.5");
    }
  }
  return svg + "</g>";
}

std::vector<LegendItem> LegendItems(const View& v, const Profile& profile, std::size_t drawn, const BatchRow& row,
                                    bool shaded) {
  const std::vector<Pair>& pairs = profile.pairs;
  std::vector<LegendItem> items;
  std::size_t shown = 0, out_of_order = 0, repeated = 0;
  for (const Pair& p : pairs) {
    shown += v.Shows(p);
    out_of_order += p.out_of_order;
    repeated += p.repeated;
  }
  std::string curve = pairs.size() <= kFewPairs ? "&#9679; pairs in time order" : "line through the pairs in time order";
  if (shaded) curve += ", area over [first, last time] shaded";
  if (!v.log && !shaded && row.status == RowStatus::kFailed) curve += "; no area: the integration failed";
  if (!v.log && row.status == RowStatus::kTooManyPoints) curve += "; no area: over 2000 pairs";
  items.push_back({"k-line", curve});
  if (drawn < shown) {
    items.push_back({"k-line", std::to_string(drawn) + " of " + std::to_string(shown) +
                                   " drawn (each pixel column's first, last, lowest and highest)"});
  }
  if (row.t0_point_added) items.push_back({"k-t0", "&#9675; - - first pair moved to t = 0"});
  if (out_of_order > 0) items.push_back({"k-oo", "&#9675; " + Count(out_of_order, "time", "times") + " out of order"});
  if (repeated > 0) items.push_back({"k-rp", "&#9633; " + Count(repeated, "time", "times") + " repeated"});
  if (out_of_order + repeated > kMostFlagMarks) {
    items.push_back({"k-oo", "the first " + std::to_string(kMostFlagMarks) + " of them ringed"});
  }
  if (v.log && shown < pairs.size()) {
    items.push_back({"k-log", Count(pairs.size() - shown, "pair", "pairs") + " at or below zero left out"});
  }
  if (profile.left_out > 0) {
    items.push_back({"k-log", LeftOut(profile.left_out)});
  }
  return items;
}

std::string SvgOpen(std::string_view kind, double height, const std::string& title) {
  std::string svg = "<svg class=\"";
  svg += kind;
  svg += "\" viewBox=\"0 0 720 " + Tenths(height) + "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\"><title>";
  return svg + title + "</title>";
}

std::string ViewSvg(View v, const Profile& profile, const BatchRow& row, const PlotUnits& units,
                    const std::string& id, bool shaded) {
  const std::vector<Pair>& pairs = profile.pairs;
  const std::vector<Piece> pieces = DrawnPieces(v, pairs);
  std::size_t drawn = 0;
  for (const Piece& piece : pieces) drawn += piece.size();
  const Legend legend = LegendPart(LegendItems(v, profile, drawn, row, shaded));
  // The plotting area starts below the legend, however many lines it took.
  const double shift = legend.height - v.top;
  v.top = legend.height;
  v.y.pixel_low += shift;
  v.y.pixel_high += shift;
  const std::string title = std::string(v.log ? "Semi-logarithmic" : "Linear") + " plot of " + Escape(row.file);
  std::string svg = SvgOpen(v.log ? "log" : "lin", v.Bottom() + kBottom, title);
  svg += AxesPart(v, units);
  svg += CurvePart(v, pieces, shaded, id);
  svg += MarksPart(v, pairs, row);
  svg += "<g class=\"legend\">" + legend.svg + "</g></svg>";
  return svg;
}

// A view's frame: the concentration title's lines, and the plotting area
// moved right by every line past the first that either view's title takes
// (so that both views have the same frame).
View ViewFrame(bool log, const std::vector<Pair>& pairs, const BatchRow& row, const PlotUnits& units) {
  std::string title = "concentration c";
  if (!units.concentration.empty()) title += " (" + units.concentration + ")";
  // The logarithmic view's title is the longer one: it sets the frame.
  std::vector<std::string> log_title = TitleLines(title + ", logarithmic");
  const std::size_t lines = log_title.size();
  View v{log, 0, kLeft, {}, {}, {}, {}, log ? std::move(log_title) : TitleLines(title)};
  v.left += kTitleLine * static_cast<double>(std::max(lines, v.y_title.size()) - 1);
  v.x = TimeScale(pairs, row.t0_point_added, v.left);
  return v;
}

View LinearView(const std::vector<Pair>& pairs, const BatchRow& row, const PlotUnits& units) {
  View v = ViewFrame(false, pairs, row, units);
  double low = 0.0, high = 0.0;
  for (const Pair& p : pairs) {
    low = std::min(low, p.c);
    high = std::max(high, p.c);
  }
  Widen(low, high);
  high += (high - low) * 0.05;
  v.y = {low, high, kPlotHeight, 0};
  v.x_ticks = LinearTicks(v.x.low, v.x.high, 10);
  v.y_ticks = LinearTicks(low, high, 6);
  return v;
}

// Decades from the one at or below the lowest positive concentration to the
// one at or above the highest.
View LogView(const std::vector<Pair>& pairs, const BatchRow& row, const PlotUnits& units) {
  View v = ViewFrame(true, pairs, row, units);
  double low = 0.0, high = 0.0;
  for (const Pair& p : pairs) {
    if (p.c <= 0.0) continue;
    low = low == 0.0 ? p.c : std::min(low, p.c);
    high = std::max(high, p.c);
  }
  int first = 0, last = 1;
  if (high > 0.0) {
    first = DecimalExponent(low);
    last = DecimalExponent(high);
    if (PowerOfTen(last) < high || last == first) ++last;
  }
  v.y = {static_cast<double>(first), static_cast<double>(last), kPlotHeight, 0, true};
  v.x_ticks = LinearTicks(v.x.low, v.x.high, 10);
  v.y_ticks = DecadeTicks(first, last);
  return v;
}

}  // namespace

std::string PlotHtml(const BatchRow& row, std::size_t number, const PlotUnits& units) {
  const Profile profile = TimeOrder(row);
  const std::vector<Pair>& pairs = profile.pairs;
  if (pairs.empty()) {
    const std::string why = profile.left_out == 0 ? "no pairs to plot" : "no pairs to plot: " + LeftOut(profile.left_out);
    return SvgOpen("none", 80, "No profile of " + Escape(row.file)) +
           "<rect x=\"1\" y=\"1\" width=\"718\" height=\"78\" fill=\"#f7f8fa\" stroke=\"#d5dbe3\"/>"
           "<text class=\"none\" x=\"360\" y=\"45\">" + why + "</text></svg>";
  }
  const std::string n = std::to_string(number);
  // A failed integration, or a run that ended before it, has no area to shade.
  const bool shaded = row.area_under.has_value() && row.status != RowStatus::kFailed;
  std::string html = "<div class=\"plot\"><input type=\"radio\" class=\"vl\" name=\"v" + n + "\" id=\"v" + n +
                     "l\" checked=\"checked\"/><label for=\"v" + n + "l\">linear</label>" +
                     "<input type=\"radio\" class=\"vg\" name=\"v" + n + "\" id=\"v" + n + "g\"/><label for=\"v" + n +
                     "g\">semi-logarithmic</label>";
  html += ViewSvg(LinearView(pairs, row, units), profile, row, units, "c" + n + "l", shaded);
  html += ViewSvg(LogView(pairs, row, units), profile, row, units, "c" + n + "g", false);
  return html + "</div>";
}

}  // namespace zel::app
