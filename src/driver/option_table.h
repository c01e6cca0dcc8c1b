#pragma once
// The port's long options as one table: each row names an option, the form
// of its value, its help and what it does with a value. The command line,
// --help and the generated manual page and completion all read the rows.
//
// Options are --name or --name=value, taken out of the command line before
// the DOS command tail is formed; "--" ends them, and every other argument
// goes to DOS in order.

#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

struct OptionRow {
  std::string name;                  // without the leading "--"
  std::string value;                 // the value's form ("N", "DIR"); empty for a flag
  std::string help;                  // what it does, with its range and default
  std::vector<std::string> choices;  // the only values it takes, where they are few
  // Takes the value ("" for a flag) and returns "" or the error line.
  std::function<std::string(const std::string& value)> apply;
};

using OptionTable = std::vector<OptionRow>;

// Applies the options among the arguments; the rest go to dos_arguments.
// Returns "" or one printable line naming what is wrong.
std::string TakeOptions(const std::vector<std::string>& arguments, const OptionTable& table,
                        std::vector<std::string>& dos_arguments);

// The rows as aligned help lines within 80 columns.
std::string FormatOptionHelp(const OptionTable& table);

// text with control characters and bytes above 7Eh shown as \xHH, so that
// an argument or path in an error message cannot break its line or reach
// the terminal as an escape sequence.
std::string Printable(std::string_view text);

// "quorl: bad value for --NAME: 'VALUE' (expected EXPECTED)".
std::string BadValue(std::string_view name, std::string_view value, std::string_view expected);

// The choices joined as "a, b or c".
std::string ChoiceList(const std::vector<std::string>& choices);

// A whole decimal number within [min, max], without a sign.
template <typename T>
bool ParseWhole(std::string_view text, T min, T max, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace driver
