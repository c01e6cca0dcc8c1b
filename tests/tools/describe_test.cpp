// The files that quorl_describe generates from the option table: the
// manual page, as man renders it, and the bash completion, as bash runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using testing_support::Slurp;
using testing_support::ToolAvailable;

// Directory of the quorl binary. The tests take quorl.6, quorl.bash and quorl_describe from it
// too, so these must be built beside the binary.
const fs::path kBuild = fs::path(QUORL_BINARY).parent_path();

ProgramResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& cwd = kBuild, const std::vector<std::string>& environment = {}) {
  ChildSetup setup;
  setup.program = program;
  setup.set_environment = environment;
  return RunProgram(arguments, cwd, setup);
}

// The page as a reader sees it, 80 columns wide; warnings on stderr.
ProgramResult RenderManPage(const fs::path& page) {
  // Width and locale fix the output that the tests search: 80 columns, and UTF-8 so that
  // characters outside ASCII come through. With cat as the pager man does not wait for a key; -l
  // takes the path as a file, not as a page name.
  return RunTool("man", {"--warnings=w", "-l", page.string()}, kBuild, {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat"});
}

// Every "--name" that --help lists.
std::set<std::string> HelpOptions() {
  const std::string help = RunProgram({"--help"}, kBuild).out;
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // A listed line starts with two spaces, and the name ends at the first '=' or space: "
    // --speed=p60" would give "--speed". A line with neither is taken to its end, as substr clips
    // the length.
    if (line.rfind("  --", 0) == 0) names.insert(line.substr(2, line.find_first_of("= ", 2) - 2));
  }
  return names;
}

TEST(ManPageTest, GivenTheBuiltPageWhenManRendersItThenNoWarningsEverySectionEveryOptionAndExitCode) {
  if (!ToolAvailable("man")) GTEST_SKIP() << "man is not installed (make test installs man-db)";
  const ProgramResult page = RenderManPage(kBuild / "quorl.6");
  EXPECT_EQ(page.exit_code, 0);
  EXPECT_EQ(page.err, "") << "man or groff warned";
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "DEMO ARGUMENTS", "OPTIONS", "FRONT ENDS", "CONTROLS",
                              "FILES", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"}) {
    const std::string heading = std::string("\n").append(section).append("\n");
    EXPECT_NE(page.out.find(heading), std::string::npos) << section;
  }
  const std::string options = page.out.substr(page.out.find("\nOPTIONS\n"));
  const std::set<std::string> names = HelpOptions();
  // Guards the loop below, which would pass without checking anything if no option were found in
  // the help text.
  ASSERT_GE(names.size(), 15u);
  for (const std::string& name : names) {
    const std::string entry = "\n       " + name;
    std::size_t at = options.find(entry);
    // A hit counts when '=', a newline or a space follows the name; otherwise it is the start of a
    // longer option, and the search goes on one character further.
    while (at != std::string::npos && std::string("=\n ").find(options[at + entry.size()]) == std::string::npos) {
      at = options.find(entry, at + 1);
    }
    EXPECT_NE(at, std::string::npos) << name;
  }
  // Each code of the README's exit-code table heads an entry of EXIT STATUS.
  const std::string readme = Slurp(fs::path(QUORL_SOURCE_DIR) / "README.md");
  const std::size_t exit_codes_at = readme.find("\n## Exit codes\n");
  // Runs up to the next heading of the same level; the + 1 stops the search from finding this
  // heading again. With no later heading the length exceeds the rest and substr clips it.
  const std::string exit_codes = readme.substr(exit_codes_at, readme.find("\n## ", exit_codes_at + 1) - exit_codes_at);
  const std::string status = page.out.substr(page.out.find("\nEXIT STATUS\n"));
  std::istringstream table(exit_codes);
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    // Keeps table rows that begin with a digit, which drops the header and the rule beneath it. In
    // "| 255 | ..." the next " |" is at position 5, and 5 - 2 gives the three characters of the
    // code.
    if (line.size() < 3 || line.rfind("| ", 0) != 0 || line[2] < '0' || line[2] > '9') continue;
    const std::string code = line.substr(2, line.find(" |", 2) - 2);
    EXPECT_NE(status.find("\n       " + code), std::string::npos) << code;
    ++rows;
  }
  EXPECT_GE(rows, 10);
}

// The page speaks to someone who plays the demo: every front end's keys, no
// browser that the package does not bring, none of the sound's inner
// workings, and the README's escaped backslash shown once.
TEST(ManPageTest, GivenTheBuiltPageWhenManRendersItThenItIsWrittenForThePlayer) {
  if (!ToolAvailable("man")) GTEST_SKIP() << "man is not installed (make test installs man-db)";
  const ProgramResult page = RenderManPage(kBuild / "quorl.6");
  ASSERT_EQ(page.exit_code, 0);
  // man joins the lines of a paragraph, and may break them anywhere: one line of text.
  std::string out = page.out;
  // The hyphen U+2010 is three bytes in UTF-8 and the newline one, hence at + 4. Hyphen, newline
  // and the next line's indent go together, so "win" and "dow" become "window". This must come
  // before the spaces are folded, while the newline still marks the break.
  for (std::size_t at = out.find("\u2010\n"); at != std::string::npos; at = out.find("\u2010\n", at)) {
    const std::size_t next = out.find_first_not_of(' ', at + 4);
    out.erase(at, next - at);  // a word hyphenated at the end of a line
  }
  std::string text;
  for (const char c : out) {
    if (c != '\n' && c != ' ') text += c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  // Finds headings as words between single spaces, so it needs the folded text. A missing first
  // heading gives an empty string, which fails the searches for required words; a missing second
  // one lets the cut run to the end.
  auto section = [&text](const std::string& name, const std::string& next) {
    const std::size_t at = text.find(" " + name + " ");
    const std::size_t end = text.find(" " + next + " ", at);
    return at == std::string::npos ? std::string() : text.substr(at, end - at);
  };
  const std::string controls = section("CONTROLS", "FILES");
  for (const char* key : {"Alt+Enter", "F12", "Esc", "Ctrl+Z", "Ctrl+C", "SIGQUIT"}) {
    EXPECT_NE(controls.find(key), std::string::npos) << key << " in: " << controls;
  }
  for (const char* where : {"(in the window)", "(in the terminal)", "(in every front end)"}) {
    EXPECT_NE(controls.find(where), std::string::npos) << where << " in: " << controls;
  }
  const std::string exit_status = section("EXIT STATUS", "ENVIRONMENT");
  // Behind the C++ escapes, one backslash must follow "Ctrl+", and two in a row must not occur in
  // the section.
  EXPECT_NE(exit_status.find("Ctrl+\\ (SIGQUIT)"), std::string::npos) << exit_status;
  EXPECT_EQ(exit_status.find("\\\\"), std::string::npos) << exit_status;
  const std::string front_ends = section("FRONT ENDS", "CONTROLS");
  for (const std::string word : {" window ", " terminal ", " headless "}) {
    EXPECT_NE(front_ends.find(word), std::string::npos) << word << " in: " << front_ends;
  }
  for (const char* inner : {"browser", "Chromium", "PULSE", "queue", "PipeWire", "PulseAudio", "vsync", "ZMBV"}) {
    EXPECT_EQ(text.find(inner), std::string::npos) << inner;
  }
}

// A README of the three sections the page takes, in markup that roff must not
// take for its own: a leading dot, a backslash, characters outside ASCII.
TEST(ManPageTest, GivenReadmeTextThatLooksLikeRoffWhenThePageIsMadeThenManShowsItAsWritten) {
  if (!ToolAvailable("man")) GTEST_SKIP() << "man is not installed (make test installs man-db)";
  ScratchDirectory dir;
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the tool reads it.
  std::ofstream(dir.path() / "README.md")
      << "# quorl\n\nText.\n\n## The demo's own command line\n\n"
      << "Plays at 320\u00D7200 from C:\\DEMO, \u2264 4 \u00D7 slower.\n\n"
      << ".SH looks like a request\n\n| argument 1 | what |\n|---|---|\n"
      << "| `-L` | loops; see `a\\|b` and **bold** |\n\n## The port's options\n\nSome options.\n\n"
      << "'quoted start of a line\n\n## Exit codes\n\n| code | when |\n"
      << "|---|---|\n| 0 | done |\n| 255 | Ctrl+\\\\ (SIGQUIT), `C:\\\\` in code |\n";
  const fs::path page = dir.path() / "quorl.6";
  const ProgramResult made = RunTool((kBuild / "quorl_describe").string(),
                                 {"man", (dir.path() / "README.md").string(), page.string()}, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const ProgramResult shown = RenderManPage(page);
  EXPECT_EQ(shown.err, "");
  // Outside code a doubled backslash shows as one, inside code both stay, and an escaped bar in a
  // table cell becomes a plain bar. The seven spaces before .SH show that the line came out as
  // indented text and not as a heading.
  for (const char* text : {"Plays at 320\u00D7200 from C:\\DEMO, \u2264 4 \u00D7 slower.", "\n       .SH looks like a request",
                           "-L     loops; see a|b and bold", "'quoted start of a line", "0      done",
                           "255    Ctrl+\\ (SIGQUIT), C:\\\\ in code"}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << " in:\n" << shown.out;
  }
}

TEST(ManPageTest, GivenAReadmeWithoutASectionOfThePageWhenMadeThenTheToolFailsNamingIt) {
  ScratchDirectory dir;
  std::ofstream(dir.path() / "README.md") << "# quorl\n\nText.\n";
  const ProgramResult made = RunTool((kBuild / "quorl_describe").string(),
                                 {"man", (dir.path() / "README.md").string(), (dir.path() / "quorl.6").string()});
  EXPECT_EQ(made.exit_code, 1);
  // This README lacks all the sections that the page takes, yet the message names a single one,
  // and the file by its bare name although a full path was passed.
  EXPECT_EQ(made.err, "quorl_describe: README.md has no section \"## The demo's own command line\"\n");
  EXPECT_FALSE(fs::exists(dir.path() / "quorl.6"));
}

// What the completion offers for the text before the cursor, with the
// shell's default word breaks or with "=" taken out of them.
std::vector<std::string> Complete(const std::string& line, bool equals_breaks, const fs::path& cwd = kBuild) {
  // Raw strings keep the backslash escapes as typed, since bash decodes them inside $'...'.
  const std::string breaks = equals_breaks ? R"( \t\n\"\'><=;|&(:)" : R"( \t\n\"\'><;|&(:)";
  // Sets what bash would set before it calls a completion function: the line, and the cursor at
  // its end. The line stands in single quotes, so it must hold none. An empty COMPREPLY still
  // makes printf print one empty line, which is why empty words are dropped below.
  const std::string script = "source '" + (kBuild / "quorl.bash").string() + "' && COMP_WORDBREAKS=$'" + breaks +
                             "' && COMP_LINE='" + line + "' && COMP_POINT=${#COMP_LINE} && _quorl && " +
                             "printf '%s\\n' \"${COMPREPLY[@]}\"";
  const ProgramResult result = RunTool("bash", {"--norc", "-c", script}, cwd);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> words;
  std::istringstream lines(result.out);
  for (std::string word; std::getline(lines, word);) {
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

using Words = std::vector<std::string>;

TEST(BashCompletionTest, GivenPartlyTypedOptionsAndValuesWhenCompletedThenTheTableOffersTheirCompletions) {
  struct Case {
    std::string line;
    bool equals_breaks;
    Words offered;
  };
  // Where '=' breaks words, bash replaces just the part after it, so the bare value is offered;
  // where it does not, the offer has to repeat the option, as in "--frontend=terminal". The lists
  // are compared in order, and an unknown value such as "fast" gets an empty one.
  const Case cases[] = {
      {"quorl --fr", true, {"--frontend="}},
      {"quorl --mute --sp", true, {"--speed="}},
      {"quorl --frontend=", true, {"window", "terminal", "headless"}},
      {"quorl --frontend=te", false, {"--frontend=terminal"}},
      {"quorl --speed=4", true, {"486dx2-66"}},
      {"quorl --speed=", false, {"--speed=p60", "--speed=486dx2-66", "--speed=386dx-33", "--speed=max"}},
      {"quorl --start-at=", true, {"title", "greetings", "walk", "interlude", "mandelbrot"}},
      {"quorl --start-at=m", false, {"--start-at=mandelbrot"}},
      {"quorl --speed=fast", true, {}},
      {"quorl -L", true, {"-L"}},
      {"quorl /", true, {"/?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.line, c.equals_breaks), c.offered) << c.line;
}

TEST(BashCompletionTest, GivenADirectoryOrFileOptionWhenCompletedThenDirectoriesOrFilesAreOffered) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "dumps");
  std::ofstream(dir.path() / "demo.wav") << "x";
  // Both names in the directory start with d, so this tells directories from files: demo.wav must
  // not be offered. Names are looked up in the working directory, hence dir as cwd.
  EXPECT_EQ(Complete("quorl --dump=d", true, dir.path()), Words{"dumps"});
  EXPECT_EQ(Complete("quorl --wav=de", true, dir.path()), Words{"demo.wav"});
  EXPECT_EQ(Complete("quorl --dos-dir=", false, dir.path()), Words{"--dos-dir=dumps"});
}

TEST(BashCompletionTest, GivenADashWhenCompletedThenTheDemoArgumentsAndEveryOptionOfHelpAreOffered) {
  std::set<std::string> offered;
  // Cut at '=' so that "--speed=" compares equal to the bare name that HelpOptions gives.
  for (const std::string& word : Complete("quorl -", true)) offered.insert(word.substr(0, word.find('=')));
  std::set<std::string> expected = HelpOptions();
  // HelpOptions takes names that begin with two dashes, so the demo's own arguments are added by
  // hand.
  expected.insert({"-L", "-?"});
  EXPECT_EQ(offered, expected);
}

}  // namespace
