/*
 * Checks the price tables that turn kinds of work into emulated ticks. Each preset name is looked
 * up to an optional table, whose entries are compared kind by kind with literal tick counts, so a
 * changed clock count, rate or rounding shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cost_table.h"

namespace {

using platform::Cost;
using platform::CostsForPreset;
using platform::Ticks;

// Every kind of every paced preset in emulated ticks: the clock count at the
// preset's rate, rounded to the nearest tick (1 us is 25,175 ticks).
TEST(CostTableTest, GivenEachPacedPresetWhenPricedThenEveryKindCostsItsClocksAtThatRate) {
  struct Case {
    std::string preset;
    std::vector<Ticks> ticks;  // in the order of Cost
  };
  // At 60 clocks per microsecond one clock is about 419.58 ticks, so 2 clocks give 839.17, stored
  // as 839, and 2600 clocks give 1090916.67, stored as 1090917.
  const Case cases[] = {
      {"p60", {9231, 13846, 1678, 12588, 12588, 33567, 50350, 79721, 251750, 18881, 41958, 25175, 1090917, 839}},
      {"486dx2-66",
       {16402, 19453, 3052, 12588, 12588, 49587, 76288, 122061, 381439, 30515, 64845, 41958, 1830909, 1144}},
      {"386dx-33",
       {57979, 70948, 10680, 34330, 34330, 144947, 289894, 472985, 1449470, 106803, 244121, 152576, 6103030, 4577}},
  };
  for (const Case& c : cases) {
    const auto table = CostsForPreset(c.preset);
    ASSERT_TRUE(table.has_value()) << c.preset;
    // Stops the test before the loop could index past a row that lacks a newly added kind.
    ASSERT_EQ(c.ticks.size(), platform::kCostKinds);
    for (std::size_t kind = 0; kind < platform::kCostKinds; ++kind) {
      EXPECT_EQ((*table)[static_cast<Cost>(kind)], c.ticks[kind]) << c.preset << " kind " << kind;
    }
  }
}

// "max" has a table full of zeros, which differs from an unknown name having no table.
TEST(CostTableTest, GivenMaxWhenPricedThenNothingCostsTime) {
  const auto table = CostsForPreset("max");
  ASSERT_TRUE(table.has_value());
  for (const Ticks ticks : table->ticks) EXPECT_EQ(ticks, 0);
}

TEST(CostTableTest, GivenThePresetListWhenReadThenTheDefaultComesFirstAndUnknownNamesHaveNoTable) {
  std::vector<std::string> names;
  for (const platform::SpeedPreset& preset : platform::SpeedPresets()) names.push_back(preset.name);
  EXPECT_EQ(names, (std::vector<std::string>{"p60", "486dx2-66", "386dx-33", "max"}));
  EXPECT_EQ(platform::DefaultPresetName(), names.front());
  EXPECT_FALSE(CostsForPreset("P60").has_value());
  EXPECT_FALSE(CostsForPreset("").has_value());
}

}  // namespace
