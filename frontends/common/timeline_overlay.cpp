/*
 * Decides when the timeline shows, works out what it says, and paints it into a pixel layer.
 * LayOutTimeline reduces the play state to strings and fractions of the bar, which DrawTimeline
 * turns into pixels; BarFractionAt and InstantAtBar go the other way, from a point on the picture
 * to an instant. The layer needs its font before text leaves a mark, and a Clear before a drawing
 * that should not keep the last one's pixels.
 */
#include "common/timeline_overlay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace frontends {

namespace {

constexpr std::uint32_t kBand = 0xB0000000u;
constexpr std::uint32_t kInk = 0xFFFFFFFFu;
constexpr std::uint32_t kTrack = 0xFF606060u;
constexpr std::uint32_t kPlayed = 0xFFC8C8C8u;
constexpr std::uint32_t kMark = 0xFFFFD040u;
constexpr std::uint32_t kHead = 0xFFFFFFFFu;
constexpr int kGlyph = 8;

double Fraction(platform::Ticks time, platform::Ticks length) {
  // An empty run would divide by zero; it sits at the start of the bar.
  if (length <= 0) return 0.0;
  return std::clamp(static_cast<double>(time) / static_cast<double>(length), 0.0, 1.0);
}

}  // namespace

// Minutes do not roll over into hours: 3725 s gives "62:05". A negative time gives "0:00".
std::string FormatMinutes(platform::Ticks time) {
  const long long seconds = std::max<platform::Ticks>(time, 0) / platform::kTicksPerSecond;
  char text[24];
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

void TimelineShowing::OnPause(bool paused, Clock::time_point now) {
  paused_ = paused;
  // Each pause or resume forgets an earlier `o`, so resuming shows the bar for 2 s even if it was
  // hidden during the pause.
  hidden_by_key_ = false;
  if (!paused) shown_until_ = now + kShownFor;
}

void TimelineShowing::Toggle(Clock::time_point now) {
  // Goes by what is on screen, so `o` during the 2 s after a seek hides the bar instead of pinning
  // it.
  if (Visible(now)) {
    pinned_ = false;
    shown_until_.reset();
    // While paused, clearing the pin and the deadline is not enough: the pause alone would keep
    // the bar up.
    hidden_by_key_ = paused_;
  } else {
    pinned_ = true;
    hidden_by_key_ = false;
  }
}

bool TimelineShowing::Visible(Clock::time_point now) const {
  if (pinned_) return true;
  if (paused_ && !hidden_by_key_) return true;
  return shown_until_ && now < *shown_until_;
}

TimelineLayout LayOutTimeline(const session::PlayState& state) {
  TimelineLayout layout;
  // Within the pass on show: an endless loop's length is one pass.
  platform::Ticks pass_start = 0;
  platform::Ticks pass_end = state.length;
  for (const session::Mark& mark : state.marks) {
    // Step 0 marks open a pass. With passes 2 and 3 opening at 250 s and 500 s, an endless run at
    // 310 s reads "1:00 / 4:10  PASS 2", at position 0.24.
    if (mark.pass == state.pass && mark.step == 0) pass_start = mark.time;
    if (mark.pass == state.pass + 1 && mark.step == 0) pass_end = mark.time;
  }
  const bool whole_run = !state.endless;
  const platform::Ticks origin = whole_run ? 0 : pass_start;
  const platform::Ticks length = (whole_run ? state.length : pass_end) - origin;
  layout.times = FormatMinutes(state.now - origin) + " / " + FormatMinutes(length);
  if (state.pass > 1) layout.times += "  PASS " + std::to_string(state.pass);
  for (const char c : state.scene) layout.scene += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (state.paused) layout.scene = "PAUSED  " + layout.scene;
  layout.position = Fraction(state.now - origin, length);
  for (const session::Mark& mark : state.marks) {
    // Fraction would clamp another pass's marks onto the ends of the bar.
    if (!whole_run && mark.pass != state.pass) continue;
    layout.marks.push_back(Fraction(mark.time - origin, length));
  }
  return layout;
}

// Takes its bounds as LayOutTimeline does, so a point on the bar means the instant drawn there:
// 0.5 of a pass from 250 s to 500 s is 375 s.
platform::Ticks InstantAtBar(const session::PlayState& state, double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  platform::Ticks origin = 0;
  platform::Ticks end = state.length;
  if (state.endless) {
    for (const session::Mark& mark : state.marks) {
      if (mark.pass == state.pass && mark.step == 0) origin = mark.time;
      if (mark.pass == state.pass + 1 && mark.step == 0) end = mark.time;
    }
  }
  return origin + static_cast<platform::Ticks>(fraction * static_cast<double>(end - origin));
}

void OverlayLayer::Clear() {
  if (!empty_) pixels_.fill(0);
  empty_ = true;
}

void OverlayLayer::TakeFont(const std::array<std::uint8_t, toolkit::kGlyphFontBytes>& font) {
  if (font_taken_) return;
  // All zeros means the glyphs are not loaded yet, so a later call may try again.
  if (std::all_of(font.begin(), font.end(), [](std::uint8_t b) { return b == 0; })) return;
  font_ = font;
  font_taken_ = true;
}

// Overwrites pixels, alpha included, without blending; what must lie on top has to be drawn last.
void OverlayLayer::Fill(int x, int y, int width, int height, std::uint32_t argb) {
  const int left = std::max(x, 0);
  const int right = std::min(x + width, kWidth);
  const int top = std::max(y, 0);
  const int bottom = std::min(y + height, kHeight);
  for (int row = top; row < bottom; ++row) {
    std::fill(pixels_.begin() + row * kWidth + left, pixels_.begin() + row * kWidth + right, argb);
  }
  if (left < right && top < bottom) empty_ = false;
}

void OverlayLayer::Text(int x, int y, std::string_view text, std::uint32_t argb) {
  for (const char raw : text) {
    const int code = std::toupper(static_cast<unsigned char>(raw));
    if (code > 32 && code <= 90) {
      // One byte per pixel, 64 per glyph, starting at the space: 'A' (65) begins at byte 33 * 64 =
      // 2112. Characters outside 33 to 90 only advance x.
      const std::uint8_t* glyph = &font_[static_cast<std::size_t>(code - 32) * 64];
      for (int row = 0; row < kGlyph; ++row) {
        for (int column = 0; column < kGlyph; ++column) {
          if (glyph[row * kGlyph + column] != 0) Fill(x + column, y + row, 1, 1, argb);
        }
      }
    }
    x += kGlyph;
  }
}

void OverlayLayer::DrawTimeline(const TimelineLayout& layout) {
  Fill(0, kBandTop, kWidth, kHeight - kBandTop, kBand);
  Text(kBarLeft, kBandTop + 3, layout.times, kInk);
  const int scene_x = kWidth - kBarLeft - static_cast<int>(layout.scene.size()) * kGlyph;
  Text(scene_x, kBandTop + 3, layout.scene, kInk);
  const int bar_y = kBandTop + 15;
  // Fraction 0 lands on x 6 and 1 on x 313, the bar's first and last pixels.
  const auto at = [](double fraction) { return kBarLeft + static_cast<int>(fraction * (kBarWidth - 1) + 0.5); };
  Fill(kBarLeft, bar_y, kBarWidth, 3, kTrack);
  Fill(kBarLeft, bar_y, at(layout.position) - kBarLeft, 3, kPlayed);
  for (const double mark : layout.marks) Fill(at(mark), bar_y - 2, 1, 7, kMark);
  Fill(at(layout.position) - 1, bar_y - 3, 3, 9, kHead);
}

void OverlayLayer::DrawKeyHelp(const std::vector<std::string>& lines) {
  const int height = static_cast<int>(lines.size()) * (kGlyph + 2) + 8;
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int width = static_cast<int>(widest) * kGlyph + 12;
  const int left = (kWidth - width) / 2;
  // Centred above the timeline's band: 12 lines make 128 pixels, so the box starts at 24.
  const int top = std::max(2, (kBandTop - height) / 2);
  Fill(left, top, width, height, 0xD0000000u);
  int y = top + 5;
  for (const std::string& line : lines) {
    Text(left + 6, y, line, kInk);
    y += kGlyph + 2;
  }
}

// The whole height of the band counts, not just the thin bar, and the side margins clamp to 0 or
// 1.
std::optional<double> OverlayLayer::BarFractionAt(double picture_x, double picture_y) {
  if (picture_y < kBandTop || picture_y >= kHeight || picture_x < 0 || picture_x >= kWidth) return std::nullopt;
  return std::clamp((picture_x - kBarLeft) / (kBarWidth - 1), 0.0, 1.0);
}

}  // namespace frontends
