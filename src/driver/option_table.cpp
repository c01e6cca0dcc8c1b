/*
 * Sorts a command line into host options and DOS arguments, and prints the help for those options.
 * TakeOptions looks each "--name" up in the table, checks its value and hands it to the row's own
 * apply, while other arguments go through in order. Errors come back as a finished line, with an
 * empty string for success.
 */
#include "driver/option_table.h"

namespace driver {

namespace {

constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kLineWidth = 80;

const OptionRow* Find(const OptionTable& table, std::string_view name) {
  for (const OptionRow& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::string Usage(const OptionRow& row) {
  std::string usage = "--" + row.name;
  if (!row.value.empty()) usage += "=" + row.value;
  return usage;
}

// Appends words to out, wrapping at kLineWidth with continuation lines
// indented to kHelpColumn.
void AppendWrapped(std::string_view text, std::size_t column, std::string& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // A column at kHelpColumn means the line is still empty, so its first word gets no space
    // before it and is never wrapped, however long. From column 75 a four-letter word ends exactly
    // at 80 and stays; a five-letter one moves down.
    if (column > kHelpColumn && column + 1 + word.size() > kLineWidth) {
      out += "\n" + std::string(kHelpColumn, ' ');
      column = kHelpColumn;
    } else if (column > kHelpColumn) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    // Plain char may be signed; the cast keeps bytes from 80h up from turning into negative
    // indexes into kHex. Byte 1Bh is shown as \x1B.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}

std::string BadValue(std::string_view name, std::string_view value, std::string_view expected) {
  return "quorl: bad value for --" + Printable(name) + ": '" + Printable(value) + "' (expected " +
         std::string(expected) + ")";
}

// Three choices a, b, c read "a, b or c".
std::string ChoiceList(const std::vector<std::string>& choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i];
  }
  return list;
}

std::string TakeOptions(const std::vector<std::string>& arguments, const OptionTable& table,
                        std::vector<std::string>& dos_arguments) {
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || argument.rfind("--", 0) != 0) {
      dos_arguments.push_back(argument);
      continue;
    }
    // The first bare "--" is dropped; a later one meets options_ended above and is passed on.
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Only the first '=' splits, so a value may contain more of them. "--name=" counts as having a
    // value, an empty one.
    const std::size_t equals = argument.find('=');
    const bool has_value = equals != std::string::npos;
    const std::string name = argument.substr(2, has_value ? equals - 2 : std::string::npos);
    const std::string value = has_value ? argument.substr(equals + 1) : std::string();
    const OptionRow* row = Find(table, name);
    if (row == nullptr) return "quorl: unknown option '--" + Printable(name) + "' (see --help)";
    // The row's value text doubles as the flag for whether the option takes a value.
    if (row->value.empty() && has_value) return "quorl: option --" + Printable(name) + " takes no value";
    if (!row->value.empty() && !has_value) {
      return "quorl: option --" + Printable(name) + " needs a value (--" + Printable(name) + "=...)";
    }
    if (!row->choices.empty()) {
      bool known = false;
      for (const std::string& choice : row->choices) known = known || choice == value;
      if (!known) return BadValue(name, value, ChoiceList(row->choices));
    }
    // Options take effect as they are met, so those before a bad one have already been applied
    // when the error returns.
    if (std::string error = row->apply(value); !error.empty()) return error;
  }
  return {};
}

std::string FormatOptionHelp(const OptionTable& table) {
  std::string text;
  for (const OptionRow& row : table) {
    const std::string usage = "  " + Usage(row);
    text += usage;
    std::size_t column = usage.size();
    // At least two blanks must separate usage and help. A usage of 22 characters still fits; at 23
    // the help starts on the next line, and the column reset to 0 gives it the full indent and
    // keeps the unsigned subtraction below from wrapping.
    if (column + 2 > kHelpColumn) {
      text += "\n";
      column = 0;
    }
    text += std::string(kHelpColumn - column, ' ');
    AppendWrapped(row.help, kHelpColumn, text);
    text += "\n";
  }
  return text;
}

}  // namespace driver
