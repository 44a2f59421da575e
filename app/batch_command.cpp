/*
 * Turns the arguments after --batch into a BatchRequest, and splits a --files-from list into
 * names. Each argument is either a data file or an option found in kOptions. The entry's Value
 * kind decides whether a value is refused, required or may be empty, and Store puts the value into
 * the request, parsing --timeout on the way. Parsing stops at the first problem and returns the
 * request so far, with the error in words for the caller to report. IsStandardInputName gives the
 * names by which a run reads the batch's standard input.
 */
#include "app/batch_command.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace zel::app {
namespace {

enum class Option { kReport, kOutput, kFilesFrom, kTimeout, kTimeUnit, kConcUnit, kLenient, kDecimalComma, kNoHeader };

// kNeeded refuses an empty value, kMayBeEmpty accepts one (so "--time-unit=" clears the unit), and
// kNone refuses any value at all.
enum class Value { kNeeded, kMayBeEmpty, kNone };

struct OptionEntry {
  Option option;
  std::string_view name;
  Value value;
};

// ParseBatchArguments marks seen[] by each entry's position in this table, so every option needs
// exactly one entry.
constexpr OptionEntry kOptions[] = {
    {Option::kReport, "--report", Value::kNeeded},
    {Option::kOutput, "--output", Value::kNeeded},
    {Option::kFilesFrom, "--files-from", Value::kNeeded},
    {Option::kTimeout, "--timeout", Value::kNeeded},
    {Option::kTimeUnit, "--time-unit", Value::kMayBeEmpty},
    {Option::kConcUnit, "--conc-unit", Value::kMayBeEmpty},
    {Option::kLenient, "--lenient", Value::kNone},
    {Option::kDecimalComma, "--decimal-comma", Value::kNone},
    {Option::kNoHeader, "--no-header", Value::kNone},
};

// The option an argument names, with "=VALUE" split off.
const OptionEntry* FindOption(std::string_view argument, std::optional<std::string_view>& inline_value) {
  // The split is at the first "=": "--report=a=b.html" names --report with the value "a=b.html".
  // The name must match whole, so an abbreviation such as "--rep" is unknown.
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  for (const OptionEntry& entry : kOptions) {
    if (entry.name != name) continue;
    if (equals != std::string_view::npos) inline_value = argument.substr(equals + 1);
    return &entry;
  }
  return nullptr;
}

// A number of seconds from a millisecond (the finest the runs are timed)
// to a year. A NaN is refused before it is compared: comparing it would
// raise the invalid-operation trap.
bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0.0;
  // from_chars must use up the whole text, so "5s" or " 5" is refused; an infinity passes the NaN
  // test but fails the upper bound.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || std::isnan(value) || value < kShortestTimeout ||
      value > kLongestTimeout) {
    return false;
  }
  seconds = value;
  return true;
}

std::string Store(BatchRequest& request, Option option, std::string_view value) {
  switch (option) {
    case Option::kReport: request.report = value; break;
    case Option::kOutput: request.output = value; break;
    case Option::kFilesFrom: request.files_from = value; break;
    case Option::kTimeUnit: request.time_unit = value; break;
    case Option::kConcUnit: request.conc_unit = value; break;
    case Option::kLenient: request.reading.lenient = true; break;
    case Option::kDecimalComma: request.reading.decimal_comma = true; break;
    case Option::kNoHeader: request.header = false; break;
    case Option::kTimeout:
      if (!ParseSeconds(value, request.timeout_seconds)) {
        // The bounds in the message are kShortestTimeout and kLongestTimeout, written out.
        return "--timeout needs a number of seconds from 0.001 to 31622400, not " + std::string(value);
      }
      break;
  }
  return {};
}

}  // namespace

ParsedCommand ParseBatchArguments(std::span<const std::string_view> arguments) {
  ParsedCommand parsed;
  BatchRequest& request = parsed.request;
  // One flag per entry of kOptions, for the once-only rule.
  bool seen[std::size(kOptions)] = {};
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-", or anything else not starting with "--", is a data file; after "--" every
    // argument is one, even "--x".
    if (options_end || !argument.starts_with("--")) {
      request.files.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    std::optional<std::string_view> value;
    const OptionEntry* entry = FindOption(argument, value);
    if (entry == nullptr) {
      parsed.error = "unknown option " + std::string(argument);
      return parsed;
    }
    const std::string name(entry->name);
    // The entry's index in kOptions, found by pointer subtraction.
    bool& given = seen[entry - kOptions];
    if (given) {
      parsed.error = name + " is given more than once";
      return parsed;
    }
    given = true;
    if (entry->value == Value::kNone) {
      if (value) {
        parsed.error = name + " takes no value";
        return parsed;
      }
      // Store cannot fail for these options, so the error stays empty.
      parsed.error = Store(request, entry->option, {});
      continue;
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
      // The next argument becomes the value; a following "--x" is refused, while an inline value
      // such as "--report=--x" is not checked this way.
      value = arguments[++i];
      if (value->starts_with("--")) {
        parsed.error = name + " needs a value, not the option " + std::string(*value);
        return parsed;
      }
    }
    // Both "--report=" and an empty next argument are refused; only --time-unit and --conc-unit
    // may be empty.
    if (value->empty() && entry->value == Value::kNeeded) {
      parsed.error = name + " needs a value";
      return parsed;
    }
    parsed.error = Store(request, entry->option, *value);
    // Only --timeout can fail in Store, on a bad number.
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

void AppendListedNames(std::string_view list, std::vector<std::string>& files) {
  while (!list.empty()) {
    // A last line without a newline is still taken: npos makes the name the rest of the list, and
    // the whole list is consumed.
    const std::size_t end = list.find('\n');
    std::string_view name = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    // In CR LF lists only the CR before the LF is removed.
    if (name.ends_with('\r')) name.remove_suffix(1);
    // Lines made only of blanks and tabs are skipped; other names keep their blanks as given.
    if (name.find_first_not_of(" \t") != std::string_view::npos) files.emplace_back(name);  // blank lines skipped
  }
}

bool IsStandardInputName(std::string_view opened_name) {
  // Compares exact text only; callers strip the name first with recio::StrippedName.
  return opened_name == "-" || opened_name == "/dev/stdin" || opened_name == "/dev/fd/0";
}

}  // namespace zel::app
