/*
 * Feeds argument lists to the option parser and checks the single result it returns, which holds
 * an error line, a help flag, the frontend's settings and the demo's settings. An empty error
 * means the arguments were accepted, so tests of good input compare it with "" before they trust
 * the values, while tests of bad input search it for a fragment. The help text is checked against
 * the tables of presets, dump points, limits and keys, so a new table entry must show up there
 * too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/command_line.h"
#include "common/controls.h"
#include "driver/pass.h"
#include "platform/pc.h"

namespace {

using frontends::ParseCommandLine;

// Arguments that are not options keep their order, and each gets one blank in front: "-L" and "x
// y" become " -L x y". A single dash therefore marks no option here, and a blank inside an
// argument passes through unquoted.
TEST(CommandLineTest, GivenPortOptionsAnywhereWhenParsedThenTakenOutOfTheCommandTail) {
  const auto parsed =
      ParseCommandLine({"--speed=max", "-L", "--clock=12:34:56.78", "x y", "--passes=3", "--record-scale=3"});
  ASSERT_EQ(parsed.error, "");
  // One scale fills both members of the size, so these are factors across and down, not pixels.
  EXPECT_EQ(parsed.frontend.record_size, (frontends::RecordSize{3, 3}));
  const auto& o = parsed.demo;
  EXPECT_EQ(o.speed, "max");
  EXPECT_EQ(o.CommandTail(), " -L x y");
  // This has to be an ASSERT: the lines below dereference the optional.
  ASSERT_TRUE(o.clock.has_value());
  EXPECT_EQ(o.clock->hour, 12);
  EXPECT_EQ(o.clock->hundredths, 78);
  EXPECT_EQ(o.passes, 3u);
}

// Optionals left empty let the caller tell "not given" from a chosen value. The tail of an empty
// list is empty too, without the leading blank that an argument would bring.
TEST(CommandLineTest, GivenNoOptionsWhenParsedThenDefaults) {
  const auto parsed = ParseCommandLine({});
  const auto& o = parsed.demo;
  EXPECT_EQ(o.speed, "p60");
  EXPECT_EQ(o.heap_bytes, 262144u);
  EXPECT_FALSE(parsed.frontend.record_size.has_value()) << "each container has its own default";
  EXPECT_EQ(parsed.frontend.record_fps, 0) << "the monitor's own rate";
  EXPECT_EQ(o.email, driver::kDefaultEmail);
  EXPECT_FALSE(parsed.frontend.kind.has_value());
  EXPECT_FALSE(o.seek.has_value());
  EXPECT_FALSE(o.until.has_value());
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(o.CommandTail(), "");
}

// The first "--" ends option parsing and is itself dropped from the tail. What follows is passed
// on word for word, so the speed keeps its default.
TEST(CommandLineTest, GivenDoubleDashWhenParsedThenLaterArgumentsGoToDos) {
  const auto o = ParseCommandLine({"--", "--speed=max"}).demo;
  EXPECT_EQ(o.CommandTail(), " --speed=max");
  EXPECT_EQ(o.speed, "p60");
}

TEST(CommandLineTest, GivenBadOptionsWhenParsedThenOneLineNamingTheOption) {
  // The second member is only a fragment to be found in the error, not the whole line.
  struct Case {
    std::string argument;
    std::string names;
  };
  // Against a 320 x 200 screen, 1700 is no multiple of 320, 1250 is none of 200, and 5440 is 17
  // times 320. 4294967296 is 2^32, which would wrap to 0 in 32 bits, and the longest heap value
  // does not fit in 64. The rows with control bytes expect them spelled out as text: a newline in
  // the name must come back as the four characters \x0A.
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--speed=fast", "--speed"},
      {"--speed", "--speed"},
      {"--speed=", "--speed"},
      {"--frontend=tv", "--frontend"},
      {"--clock=24:00:00.00", "--clock"},
      {"--clock=12:60:00.00", "--clock"},
      {"--clock=12:00:60.00", "--clock"},
      {"--clock=1:00:00.00", "--clock"},
      {"--clock=12:00:00", "--clock"},
      {"--heap=-1", "--heap"},
      {"--heap=abc", "--heap"},
      {"--heap=655361", "--heap"},
      {"--heap=99999999999999999999999", "--heap"},
      {"--passes=0", "--passes"},
      {"--passes=4294967296", "--passes"},
      {"--passes=+3", "--passes"},
      {"--scale=0", "--scale"},
      {"--scale=17", "--scale"},
      {"--record-scale=2x", "--record-scale"},
      {"--record-size=1600", "--record-size"},
      {"--record-size=1600x1000x", "--record-size"},
      {"--record-size=1700x1200", "--record-size"},
      {"--record-size=1600x1250", "--record-size"},
      {"--record-size=0x0", "--record-size"},
      {"--record-size=5440x200", "--record-size"},
      {"--record-size=+1600x1200", "--record-size"},
      {"--record-fps=30", "--record-fps"},
      {"--record-fps=70", "--record-fps"},
      {"--email=", "--email"},
      {"--email=a b", "--email"},
      {"--email=\x1b[2J", "--email"},
      {"--mute=yes", "--mute"},
      {"--start-at=end", "--start-at"},
      {"--dump=", "--dump"},
      {"--wav", "--wav"},
      {"--bad\nname", "--bad\\x0Aname"},
      {"--speed=\x1b[2J\n", "'\\x1B[2J\\x0A'"},
      {"--mute\r=\xff", "--mute\\x0D"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseCommandLine({c.argument});
    EXPECT_NE(parsed.error.find(c.names), std::string::npos) << c.argument << " -> " << parsed.error;
    // The range test works whether char is signed or not: a raw 0xFF is either -1, below the
    // blank, or 255, above the tilde. An empty error would skip this loop, but the search above
    // has failed by then.
    for (const char ch : parsed.error) {
      EXPECT_TRUE(ch >= ' ' && ch <= '~') << c.argument << ": no control characters in " << parsed.error;
    }
  }
}

// A value past a limit gets a line that says what the limit is.
TEST(CommandLineTest, GivenAValuePastItsLimitWhenParsedThenTheLineNamesTheLimit) {
  struct Case {
    std::string argument;
    std::string limit;
  };
  // Each value lies outside its range, mostly by one: 201 characters against 200, 2147483648
  // against 2147483647, 655361 against 655360.
  const Case cases[] = {
      {"--email=" + std::string(201, 'a'), "1 to 200 printable characters"},
      {"--passes=2147483648", "1 to 2147483647"},
      {"--passes=4294967296", "1 to 2147483647"},
      {"--heap=655361", "0 to 655360"},
  };
  for (const Case& c : cases) {
    // The error is copied out of the temporary result, and the failure message below cuts the
    // argument to 20 characters because the long address would swamp it.
    const std::string error = ParseCommandLine({c.argument}).error;
    EXPECT_NE(error.find(c.limit), std::string::npos) << c.argument.substr(0, 20) << " -> " << error;
  }
  // The largest accepted values, so that the limit named in the message is also the one applied.
  EXPECT_EQ(ParseCommandLine({"--email=" + std::string(200, 'a')}).error, "");
  EXPECT_EQ(ParseCommandLine({"--passes=2147483647"}).error, "");
}

TEST(CommandLineTest, GivenBoundaryValuesWhenParsedThenAccepted) {
  // Each argument is parsed alone, so a refusal points to one option. Both ends of the clock, heap
  // and scale ranges are here, next to the values just outside them in the table of bad options.
  for (const std::string argument : {"--clock=23:59:59.99", "--clock=00:00:00.00", "--heap=0", "--heap=655360",
                                     "--scale=1", "--scale=16", "--passes=1", "--speed=486dx2-66",
                                     "--frontend=headless", "--start-at=mandelbrot", "--email=a@b"}) {
    EXPECT_EQ(ParseCommandLine({argument}).error, "") << argument;
  }
}

TEST(CommandLineTest, GivenHelpTextWhenShownThenEveryOptionListedAlignedWithin80Columns) {
  const std::string help = frontends::CommandLineHelp();
  for (const char* name : {"--frontend", "--speed", "--dos-dir", "--clock", "--heap", "--passes", "--dump",
                           "--email", "--scale", "--fullscreen", "--mute", "--wav", "--record", "--record-scale",
                           "--record-size", "--record-fps",
                           "--start-at", "--help"}) {
    // The leading newline and two blanks demand that the name opens a line of its own; a mention
    // inside another option's description does not count.
    EXPECT_NE(help.find(std::string("\n  ") + name), std::string::npos) << name;
  }
  std::istringstream lines(help);
  std::string line;
  bool keys = false;  // the keys' list, after the options, names keys with spaces in them
  while (std::getline(lines, line)) {
    // Columns are counted as characters, not bytes: UTF-8 continuation bytes have the form
    // 10xxxxxx and are left out, so a two-byte letter counts once.
    EXPECT_LE(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }), 80) << line;
    keys = keys || line.starts_with("keys ");
    // Help text, first or continued, starts in one column.
    if (!keys && line.rfind("  ", 0) == 0 && line.size() > 24 && line[23] == ' ' && line[24] != ' ') {
      // The search for a blank starts at column 2, where an option's name begins. From the end of
      // that name, or from column 2 itself on a continued line, the next character that is not a
      // blank must stand at column 24.
      EXPECT_EQ(line.find_first_not_of(' ', line.find(' ', 2)), 24u) << line;
    }
  }
  // Ranges and choices come from the tables they name.
  EXPECT_NE(help.find("0 to " + std::to_string(driver::kMaxHeapBytes)), std::string::npos);
  EXPECT_NE(help.find("1 to " + std::to_string(frontends::kMaxScale)), std::string::npos);
  for (const std::string& point : driver::DumpPointNames()) EXPECT_NE(help.find(point), std::string::npos) << point;
  for (const auto& preset : platform::SpeedPresets()) EXPECT_NE(help.find(preset.name), std::string::npos);
  // Each key of the window and the terminal, as the key table names it.
  for (const frontends::ControlRow& row : frontends::Controls()) {
    std::string keys(row.keys);
    // The table's key names can carry the backticks of the README's markup, which the help shows
    // without, so they are stripped before the search.
    keys.erase(std::remove(keys.begin(), keys.end(), '`'), keys.end());
    if (row.frontend == "any") continue;
    EXPECT_NE(help.find("\n  " + keys), std::string::npos) << keys;
  }
}

TEST(CommandLineTest, GivenSeekAndUntilValuesWhenParsedThenEachIsAnInstantOrAMarkOrRefused) {
  using Kind = driver::Target::Kind;
  // Ten milliseconds, the finest step the time syntax accepts, so the expected instants below are
  // whole numbers.
  constexpr platform::Ticks kHundredth = platform::kTicksPerMs * 10;
  struct Case {
    std::string value;
    bool accepted;
    Kind kind;
    platform::Ticks instant;     // Instant
    std::string_view mark;       // Mark
  };
  // 1:02.5 is 62.5 s, or 6250 hundredths: a single digit after the point means tenths. 3:43.07 is
  // 223.07 s, or 22307. Bare seconds may pass 59, as 90 does, but after a minute they need two
  // digits below 60. Marks are matched with their case, so "Greetings" is refused.
  const Case cases[] = {
      {"1:02.5", true, Kind::Instant, 6250 * kHundredth, ""},
      {"0:05", true, Kind::Instant, 500 * kHundredth, ""},
      {"3:43.07", true, Kind::Instant, 22307 * kHundredth, ""},
      {"90", true, Kind::Instant, 9000 * kHundredth, ""},
      {"12.25", true, Kind::Instant, 1225 * kHundredth, ""},
      {"title", true, Kind::Mark, 0, "title"},
      {"greetings", true, Kind::Mark, 0, "greetings"},
      {"walk", true, Kind::Mark, 0, "walk"},
      {"interlude", true, Kind::Mark, 0, "interlude"},
      {"mandelbrot", true, Kind::Mark, 0, "mandelbrot"},
      {"1:60", false, Kind::Instant, 0, ""},
      {"1:5", false, Kind::Instant, 0, ""},
      {"1:05.123", false, Kind::Instant, 0, ""},
      {"-1", false, Kind::Instant, 0, ""},
      {"", false, Kind::Instant, 0, ""},
      {"Greetings", false, Kind::Instant, 0, ""},
      {"1:05.", false, Kind::Instant, 0, ""},
      {"1:05x", false, Kind::Instant, 0, ""},
      {"abc", false, Kind::Instant, 0, ""},
  };
  for (const Case& c : cases) {
    // Both options run through the same table, which keeps their syntax identical.
    for (const std::string option : {"seek", "until"}) {
      const auto parsed = ParseCommandLine({"--" + option + "=" + c.value});
      const auto& target = option == "seek" ? parsed.demo.seek : parsed.demo.until;
      if (!c.accepted) {
        EXPECT_NE(parsed.error.find("bad value for --" + option), std::string::npos) << c.value;
        // A refused value leaves no target worth checking.
        continue;
      }
      ASSERT_EQ(parsed.error, "") << c.value;
      ASSERT_TRUE(target.has_value()) << c.value;
      EXPECT_EQ(target->kind, c.kind) << c.value;
      if (c.kind == Kind::Instant) {
        EXPECT_EQ(target->instant, c.instant) << c.value;
      } else {
        // A mark is stored as the index of a step, so its name is read back through the list of
        // steps.
        EXPECT_EQ(driver::PassSteps()[target->step].mark, c.mark) << c.value;
      }
    }
  }
  // --start-at is --seek with a mark, and takes nothing else.
  const auto start_at = ParseCommandLine({"--start-at=walk"});
  ASSERT_TRUE(start_at.demo.seek.has_value());
  EXPECT_EQ(start_at.demo.seek->step, driver::StepOfMark("walk"));
  EXPECT_NE(ParseCommandLine({"--start-at=0:10"}).error, "");
  // The comparison covers the order of the marks as well as their names.
  EXPECT_EQ(driver::MarkNames(), (std::vector<std::string>{"title", "greetings", "walk", "interlude", "mandelbrot"}));
}

}  // namespace
