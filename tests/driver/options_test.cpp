/*
 * Checks how ParseOptions divides arguments between the port's own settings and the command tail
 * meant for DOS, and how it words a refusal. The result carries both the options and an error
 * string, and an empty error means the arguments were accepted. Each test parses its own list and
 * starts no program, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "driver/options.h"

namespace {

using driver::ParseOptions;

TEST(OptionsTest, GivenPortOptionsAnywhereWhenParsedThenTakenOutOfTheCommandTail) {
  const auto parsed = ParseOptions({"--speed=max", "-L", "--clock=12:34:56.78", "x y", "--passes=3"});
  ASSERT_EQ(parsed.error, "");
  const auto& o = parsed.options;
  EXPECT_EQ(o.speed, "max");
  // What is left keeps its order, each argument after one space; "x y" goes in unquoted, so the
  // tail no longer shows that it was one argument.
  EXPECT_EQ(o.CommandTail(), " -L x y");
  // An assertion, since the lines below dereference the optional and must not run when it is
  // empty.
  ASSERT_TRUE(o.clock.has_value());
  EXPECT_EQ(o.clock->hour, 12);
  EXPECT_EQ(o.clock->hundredths, 78);
  EXPECT_EQ(o.passes, 3u);
}

TEST(OptionsTest, GivenNoOptionsWhenParsedThenDefaults) {
  const auto o = ParseOptions({}).options;
  EXPECT_EQ(o.speed, "p60");
  EXPECT_EQ(o.heap_bytes, 262144u);
  EXPECT_EQ(o.record_scale, 4);
  EXPECT_EQ(o.email, driver::kDefaultEmail);
  EXPECT_FALSE(o.frontend.has_value());
  EXPECT_EQ(o.CommandTail(), "");
}

TEST(OptionsTest, GivenDoubleDashWhenParsedThenLaterArgumentsGoToDos) {
  const auto o = ParseOptions({"--", "--speed=max"}).options;
  // The "--" itself is dropped from the tail.
  EXPECT_EQ(o.CommandTail(), " --speed=max");
  EXPECT_EQ(o.speed, "p60");
}

TEST(OptionsTest, GivenBadOptionsWhenParsedThenOneLineNamingTheOption) {
  struct Case {
    std::string argument;
    std::string names;
  };
  // Several rows sit one step past a limit: 655361 is refused where 655360 passes below, and
  // 4294967296 is 2^32, one more than 32 unsigned bits hold. The last three expect raw bytes
  // spelled out, a newline as the four characters \x0A.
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
    const auto parsed = ParseOptions({c.argument});
    EXPECT_NE(parsed.error.find(c.names), std::string::npos) << c.argument << " -> " << parsed.error;
    // Byte 0xFF fails whether char is signed (-1, below the space) or unsigned (255, above the
    // tilde). A newline fails too, which holds the message to one line.
    for (const char ch : parsed.error) {
      EXPECT_TRUE(ch >= ' ' && ch <= '~') << c.argument << ": no control characters in " << parsed.error;
    }
  }
}

TEST(OptionsTest, GivenBoundaryValuesWhenParsedThenAccepted) {
  // The accepted ends of the ranges whose outer neighbours are refused above, such as scale 1 and
  // 16 against 0 and 17.
  for (const std::string argument : {"--clock=23:59:59.99", "--clock=00:00:00.00", "--heap=0", "--heap=655360",
                                     "--scale=1", "--scale=16", "--passes=1", "--speed=486dx2-66",
                                     "--frontend=headless", "--start-at=mandelbrot", "--email=a@b"}) {
    EXPECT_EQ(ParseOptions({argument}).error, "") << argument;
  }
}

TEST(OptionsTest, GivenHelpTextWhenShownThenEveryOptionListed) {
  const std::string help = driver::OptionsHelp();
  // This list is kept by hand, so a new option is checked only once its name is added.
  for (const char* name : {"--frontend", "--speed", "--dos-dir", "--clock", "--heap", "--passes", "--dump",
                           "--email", "--scale", "--fullscreen", "--mute", "--wav", "--record", "--record-scale",
                           "--start-at", "--help"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
