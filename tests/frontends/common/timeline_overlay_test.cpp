/*
 * Checks the timeline overlay in three stages: when it is visible, what it says, and which pixels
 * it draws. Visibility follows from events and instants passed in by the caller, so no test has to
 * wait. The layout turns a play state into texts and fractions of the bar, and a click takes the
 * way back from a pixel to a fraction to an instant. The layer then draws a layout with a font
 * that it must have been given before.
 */
#include "common/timeline_overlay.h"

#include <gtest/gtest.h>

namespace {

using frontends::TimelineShowing;
using platform::kTicksPerSecond;
using std::chrono::milliseconds;

TEST(TimelineShowingTest, GivenSeeksPausesAndTheKeyThenItShowsForTwoSecondsOrWhilePausedOrUntilTheKeyAgain) {
  struct Event {
    // Milliseconds from the start of the case; the events are replayed in the order listed.
    int at_ms;
    char what;  // s: a seek, p: paused, r: resumed, o: the key
  };
  struct Case {
    std::string what;
    std::vector<Event> events;
    int asked_at_ms;
    bool visible;
  };
  // The two seconds are half open: a seek at 0 still shows at 1999 and no longer at 2000. Resuming
  // starts them afresh, so a resume at 5000 lasts until 7000. After the key hides a paused overlay
  // at 100, a seek at 200 shows it until 2200 only, though the pause goes on; it takes a new pause
  // to keep it up again.
  const std::vector<Case> cases = {
      {"nothing yet", {}, 0, false},
      {"a seek, within 2 s", {{0, 's'}}, 1999, true},
      {"a seek, 2 s on", {{0, 's'}}, 2000, false},
      {"paused, long after", {{0, 'p'}}, 60'000, true},
      {"resumed, within 2 s", {{0, 'p'}, {5000, 'r'}}, 6999, true},
      {"resumed, 2 s on", {{0, 'p'}, {5000, 'r'}}, 7000, false},
      {"the key shows it until the key again", {{0, 'o'}}, 60'000, true},
      {"the key again hides it", {{0, 'o'}, {100, 'o'}}, 200, false},
      {"the key while a seek shows it hides it", {{0, 's'}, {100, 'o'}}, 200, false},
      {"the key while paused hides it for the pause", {{0, 'p'}, {100, 'o'}}, 200, false},
      {"a seek while paused and hidden shows it for 2 s", {{0, 'p'}, {100, 'o'}, {200, 's'}}, 1000, true},
      {"and then it hides again", {{0, 'p'}, {100, 'o'}, {200, 's'}}, 2200, false},
      {"a new pause shows it again", {{0, 'p'}, {100, 'o'}, {200, 'r'}, {3000, 'p'}}, 9000, true},
  };
  for (const Case& c : cases) {
    // A fixed origin instead of the current time, so the limits can be hit to the millisecond.
    const TimelineShowing::Clock::time_point start{};
    TimelineShowing showing;
    for (const Event& event : c.events) {
      const auto at = start + milliseconds(event.at_ms);
      if (event.what == 's') showing.OnSeek(at);
      if (event.what == 'p') showing.OnPause(true, at);
      if (event.what == 'r') showing.OnPause(false, at);
      if (event.what == 'o') showing.Toggle(at);
    }
    EXPECT_EQ(showing.Visible(start + milliseconds(c.asked_at_ms)), c.visible) << c.what;
  }
}

session::PlayState StateAt(double now_s, std::uint32_t pass, bool endless) {
  session::PlayState state;
  state.now = static_cast<platform::Ticks>(now_s * kTicksPerSecond);
  state.length = static_cast<platform::Ticks>(251.9 * kTicksPerSecond) * (endless ? pass : 1);
  state.pass = pass;
  state.scene = "greetings";
  state.endless = endless;
  for (std::uint32_t p = 1; p <= pass; ++p) {
    const auto base = static_cast<platform::Ticks>((p - 1) * 251.9 * kTicksPerSecond);
    state.marks.push_back({"title", p, 0, base});
    state.marks.push_back({"greetings", p, 1, base + static_cast<platform::Ticks>(44.8 * kTicksPerSecond)});
  }
  return state;
}

TEST(TimelineLayoutTest, GivenAnInstantThenTheTimesThePartTheBarAndAClickOnItAgree) {
  const frontends::TimelineLayout first = frontends::LayOutTimeline(StateAt(65.4, 1, false));
  // Fractions of a second are cut off, not rounded: 65.4 s reads 1:05 and 251.9 s reads 4:11.
  EXPECT_EQ(first.times, "1:05 / 4:11");
  EXPECT_EQ(first.scene, "GREETINGS");
  EXPECT_NEAR(first.position, 65.4 / 251.9, 1e-9);
  ASSERT_EQ(first.marks.size(), 2u);
  EXPECT_NEAR(first.marks[1], 44.8 / 251.9, 1e-9);

  // An endless loop shows the pass on show, from its own start.
  session::PlayState looped = StateAt(251.9 + 65.4, 2, true);
  looped.paused = true;
  const frontends::TimelineLayout second = frontends::LayOutTimeline(looped);
  EXPECT_EQ(second.times, "1:05 / 4:11  PASS 2");
  EXPECT_EQ(second.scene, "PAUSED  GREETINGS");
  EXPECT_NEAR(second.position, 65.4 / 251.9, 1e-6);
  // The state holds four marks, two for each pass; only one pass's worth may reach the bar.
  EXPECT_EQ(second.marks.size(), 2u);

  // A click on the bar where it shows the instant seeks to that instant,
  // within a bar pixel; above the band it is no click on the bar.
  const double bar_x =
      frontends::OverlayLayer::kBarLeft + first.position * (frontends::OverlayLayer::kBarWidth - 1);
  const std::optional<double> fraction = frontends::OverlayLayer::BarFractionAt(bar_x, 190);
  ASSERT_TRUE(fraction);
  // The bar's first and last pixels stand for 0 and 1, hence the width less one. One such step is
  // the best accuracy a click can have.
  const double one_pixel_s = 251.9 / (frontends::OverlayLayer::kBarWidth - 1);
  EXPECT_NEAR(static_cast<double>(frontends::InstantAtBar(StateAt(0, 1, false), *fraction)) / kTicksPerSecond, 65.4,
              one_pixel_s);
  // The same fraction now yields an instant in the second pass, 317.3 s, because the start of the
  // pass on show is added.
  EXPECT_NEAR(static_cast<double>(frontends::InstantAtBar(looped, *fraction)) / kTicksPerSecond, 251.9 + 65.4,
              one_pixel_s);
  EXPECT_FALSE(frontends::OverlayLayer::BarFractionAt(bar_x, frontends::OverlayLayer::kBandTop - 1));
}

TEST(OverlayLayerTest, GivenTheTimelineThenItIsDrawnInItsBandOnlyWithTheLoadedGlyphs) {
  // Glyphs take 64 bytes each and start at the blank, character 32, so '1', character 49, begins
  // at byte 17 * 64 = 1088.
  std::array<std::uint8_t, toolkit::kGlyphFontBytes> font{};
  // '1' inked whole; every other glyph blank.
  std::fill_n(font.begin() + ('1' - 32) * 64, 64, 1);
  frontends::OverlayLayer layer;
  layer.TakeFont(font);
  frontends::TimelineLayout layout;
  layout.times = "1";
  layer.DrawTimeline(layout);
  EXPECT_FALSE(layer.empty());
  // Every pixel above the band must stay wholly transparent, or the overlay would tint the
  // picture.
  for (int y = 0; y < frontends::OverlayLayer::kBandTop; ++y) {
    for (int x = 0; x < frontends::OverlayLayer::kWidth; ++x) ASSERT_EQ(layer.At(x, y), 0u) << x << "," << y;
  }
  const int text_x = frontends::OverlayLayer::kBarLeft;
  const int text_y = frontends::OverlayLayer::kBandTop + 3;
  EXPECT_EQ(layer.At(text_x + 3, text_y + 3), 0xFFFFFFFFu) << "the glyph's ink";
  // The top byte is the opacity. This point lies eight pixels right of the inked one, where only
  // the band shows.
  EXPECT_EQ(layer.At(text_x + 11, text_y + 3) >> 24, 0xB0u) << "the band, past the glyph";
  // The band darkens what is under it; ink covers it.
  EXPECT_EQ(frontends::Blend(0xFFFFFF, 0xFF000000u), 0u);
  EXPECT_EQ(frontends::Blend(0x808080, 0u), 0x808080u);
  // An opacity of 0xB0 is 176 of 255, so black over white leaves 255 - 176 = 79, or 0x4F, in each
  // channel.
  EXPECT_EQ(frontends::Blend(0xFFFFFF, 0xB0000000u), 0x4F4F4Fu);
  layer.Clear();
  EXPECT_TRUE(layer.empty());
  EXPECT_EQ(layer.At(text_x + 3, text_y + 3), 0u);
}

}  // namespace
