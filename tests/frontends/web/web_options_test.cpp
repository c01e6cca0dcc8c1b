/*
 * Feeds name and value pairs to SetWebOption for the entries Page and Node, then checks what lands
 * in the WebOptions and the text that comes back. An empty string means the value was taken;
 * otherwise the return is the one line of complaint. The first test keeps a single object through
 * all its calls, so its later checks depend on the earlier ones. The table test gives each case a
 * fresh object. The last test asks IsWebOption alone, which needs no object.
 */
#include "driver/pass.h"
#include "web/web_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using frontends::SetWebOption;
using frontends::WebEntry;
using frontends::WebOptions;

TEST(WebOptionsTest, GivenGoodUrlValuesWhenSetThenTheyReachTheRun) {
  WebOptions o;
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "speed", "486dx2-66"), "");
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "clock", "23:59:59.99"), "");
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "start-at", "walk"), "");
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "email", "a@b.example"), "");
  // A switch given by name alone, with no value at all, turns on.
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "mute", std::nullopt), "");
  EXPECT_EQ(o.demo.speed, "486dx2-66");
  ASSERT_TRUE(o.demo.clock.has_value());
  EXPECT_EQ(o.demo.clock->hour, 23);
  EXPECT_EQ(o.demo.clock->hundredths, 99);
  ASSERT_TRUE(o.demo.seek.has_value());
  EXPECT_EQ(o.demo.seek->step, driver::StepOfMark("walk"));
  EXPECT_EQ(o.demo.email, "a@b.example");
  EXPECT_TRUE(o.mute);
  // None of the five options set so far adds to the command tail; they travel in the demo and mute
  // fields.
  EXPECT_EQ(o.CommandTail(), "");

  // An empty value counts as on, and "0" takes the switch back, so the tail returns to empty.
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "loop", ""), "");
  EXPECT_EQ(o.CommandTail(), " -L");
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "loop", "0"), "");
  EXPECT_EQ(o.CommandTail(), "");
  // Help wins over loop: loop is switched on after it, yet the tail holds " -?" without " -L".
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "help", "1"), "");
  EXPECT_EQ(SetWebOption(o, WebEntry::Page, "loop", "1"), "");
  EXPECT_EQ(o.CommandTail(), " -?");
}

TEST(WebOptionsTest, GivenABadValueWhenSetThenOneLineNamesItAsTheEntrySpellsIt) {
  struct Case {
    WebEntry entry;
    std::string name;
    // Keeps a missing value apart from an empty one: speed with nullopt "needs a value", while wav
    // with "" has a bad value.
    std::optional<std::string> value;
    std::string line;
  };
  // Page names appear bare in the line, Node names with two dashes. The literal "sp\x1b" "eed" is
  // split because a hex escape would otherwise swallow the e, e and d after it. Strings holding a
  // NUL give their length, or they would end at it.
  const Case cases[] = {
      {WebEntry::Page, "clock", "24:00:00.00",
       "quorl: bad value for clock: '24:00:00.00' (expected HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)"},
      {WebEntry::Node, "clock", "1:00:00.00",
       "quorl: bad value for --clock: '1:00:00.00' (expected HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)"},
      {WebEntry::Page, "clock", "00:60:00.00",
       "quorl: bad value for clock: '00:60:00.00' (expected HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)"},
      {WebEntry::Page, "speed", "warp",
       "quorl: bad value for speed: 'warp' (expected p60, 486dx2-66, 386dx-33 or max)"},
      {WebEntry::Page, "speed", std::nullopt, "quorl: option speed needs a value (speed=...)"},
      {WebEntry::Page, "start-at", "end", "quorl: bad value for start-at: 'end' (expected title, greetings, walk, interlude or mandelbrot)"},
      {WebEntry::Page, "email", "a b", "quorl: bad value for email: 'a b' (expected 1 to 200 printable characters without blanks)"},
      {WebEntry::Page, "loop", "yes", "quorl: bad value for loop: 'yes' (expected 1 or 0, or no value)"},
      {WebEntry::Page, "dump", "d", "quorl: unknown option 'dump'"},
      {WebEntry::Node, "loop", std::nullopt, "quorl: unknown option '--loop' (see --help)"},
      {WebEntry::Node, "help", "1", "quorl: option --help takes no value"},
      {WebEntry::Node, "wav", "", "quorl: bad value for --wav: '' (expected a file name)"},
      {WebEntry::Page, "sp\x1b" "eed", "1", "quorl: unknown option 'sp\\x1Beed'"},
      // A NUL or a control byte is part of the value, and so a bad one.
      {WebEntry::Page, "email", std::string("abc\0def", 7),
       "quorl: bad value for email: 'abc\\x00def' (expected 1 to 200 printable characters without blanks)"},
      {WebEntry::Page, "start-at", std::string("walk\0", 5),
       "quorl: bad value for start-at: 'walk\\x00' (expected title, greetings, walk, interlude or mandelbrot)"},
      {WebEntry::Page, "mute", "1\r", "quorl: bad value for mute: '1\\x0D' (expected 1 or 0, or no value)"},
  };
  for (const Case& c : cases) {
    WebOptions o;
    // The view borrows the string inside cases, which outlives the call.
    const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(SetWebOption(o, c.entry, c.name, value), c.line);
    // A refused option must leave the defaults alone; comparing with a fresh WebOptions avoids
    // spelling the default speed here.
    EXPECT_EQ(o.demo.speed, WebOptions{}.demo.speed) << c.name;
    EXPECT_FALSE(o.demo.clock.has_value()) << c.name;
  }
}

TEST(WebOptionsTest, GivenANameWhenAskedThenOnlyTheEntrysOwnOptionsByTheirExactNamesAreKnown) {
  for (const char* name : {"speed", "clock", "start-at", "email", "loop", "help", "mute"}) {
    EXPECT_TRUE(frontends::IsWebOption(WebEntry::Page, name)) << name;
  }
  // Names match by exact case and length, so "Speed" and "speed " fail, as do the empty name and
  // wav, which belongs to Node.
  for (const char* name : {"utm_source", "fbclid", "Speed", "SPEED", "speed ", "dump", "wav", ""}) {
    EXPECT_FALSE(frontends::IsWebOption(WebEntry::Page, name)) << name;
  }
  EXPECT_TRUE(frontends::IsWebOption(WebEntry::Node, "wav"));
  EXPECT_FALSE(frontends::IsWebOption(WebEntry::Node, "loop"));
}

}  // namespace
