/*
 * Applies one option, by name and value, to WebOptions for either entry. SetWebOption settles the
 * page's flags, the Node entry's help and wav itself, and passes the other names it knows to the
 * demo's option table as a --name=value argument. An empty string means success; otherwise the
 * result is the message, which Spelling adapts to the entry.
 */
#include "web/web_options.h"

namespace frontends {

namespace {

struct Spelling {
  WebEntry entry = WebEntry::Page;
  std::string_view name;

  std::string Named() const { return (entry == WebEntry::Node ? "--" : "") + driver::Printable(name); }
  // The native line names the option as --name; the page spells it bare.
  std::string Respelt(std::string line) const {
    const std::string native = "--" + driver::Printable(name);
    if (entry == WebEntry::Page) {
      // Each erase takes out the two dashes and leaves the name at `at`, so the search goes on
      // from there: --speed becomes speed.
      for (std::size_t at = line.find(native); at != std::string::npos; at = line.find(native, at)) {
        line.erase(at, 2);
      }
    }
    return line;
  }
};

// An absent value, an empty one (`loop=`) and 1 all switch the flag on. A value that is refused
// leaves the flag as it was.
std::string SetFlag(bool& flag, const Spelling& option, std::optional<std::string_view> value) {
  if (!value || value->empty() || *value == "1") {
    flag = true;
  } else if (*value == "0") {
    flag = false;
  } else {
    return driver::BadValue(option.name, *value, "1 or 0, or no value");
  }
  return {};
}

}  // namespace

std::string WebOptions::CommandTail() const {
  // Help wins when both flags are set: the tail is then " -?" without -L.
  if (help) return " -?";
  return loop ? " -L" : "";
}

// SetWebOption refuses what this list leaves out, so a new row of the demo's table must be named
// here before either entry can reach it.
bool IsWebOption(WebEntry entry, std::string_view name) {
  if (name == "speed" || name == "clock") return true;
  if (entry == WebEntry::Page) {
    return name == "start-at" || name == "seek" || name == "t" || name == "until" || name == "email" ||
           name == "loop" || name == "help" || name == "mute";
  }
  return name == "dump" || name == "wav" || name == "dos-dir" || name == "help";
}

std::string SetWebOption(WebOptions& options, WebEntry entry, std::string_view name,
                         std::optional<std::string_view> value) {
  const Spelling option{entry, name};
  const bool page = entry == WebEntry::Page;
  const bool node = entry == WebEntry::Node;
  // On the page help is a flag like the others, so help=0 turns it off; the Node entry's help,
  // further down, refuses any value.
  if (page && (name == "loop" || name == "help" || name == "mute")) {
    bool& flag = name == "loop" ? options.loop : name == "help" ? options.help : options.mute;
    return option.Respelt(SetFlag(flag, option, value));
  }
  if (!IsWebOption(entry, name)) return "quorl: unknown option '" + option.Named() + "'" + (node ? " (see --help)" : "");
  if (node && name == "help") {
    if (value) return "quorl: option --help takes no value";
    options.help = true;
    return {};
  }
  // The options without a value have returned by now. An empty value still passes here, and wav
  // makes its own check for one.
  if (!value) return "quorl: option " + option.Named() + " needs a value (" + option.Named() + "=...)";
  if (name == "wav") {
    if (value->empty()) return driver::BadValue(name, *value, "a file name");
    options.wav_path = std::string(*value);
    return {};
  }
  // The demo's own rows, applied to a copy so a bad value leaves the options as they were.
  driver::Options changed = options.demo;
  const driver::OptionTable table = driver::DemoOptionTable(changed);
  // t= is the page's short name for seek=, as a link to a moment carries it.
  const std::string_view row = name == "t" ? std::string_view("seek") : name;
  // The table reads arguments in their command-line form: t with the value 12 goes in as
  // --seek=12.
  const std::vector<std::string> arguments{"--" + std::string(row) + "=" + std::string(*value)};
  std::vector<std::string> ignored;
  if (std::string error = driver::TakeOptions(arguments, table, ignored); !error.empty()) {
    return option.Respelt(error);
  }
  options.demo = changed;
  return {};
}

}  // namespace frontends
