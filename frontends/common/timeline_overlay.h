#pragma once
// The on-screen timeline and key help, drawn over the presented picture
// only (never into recordings, screenshots or dumps).
//
// The timeline shows the elapsed and the whole time (M:SS), the part on
// show, and a bar with where each part starts. It appears on a seek or a
// pause and hides 2 s later, or stays while paused; `o` shows it until `o`
// again, or hides it. Its text is drawn in the demo's own 8 x 8 glyphs.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_memory.h"
#include "session/control.h"
#include "toolkit/font.h"

namespace frontends {

// "M:SS" of an emulated instant, whole seconds down.
std::string FormatMinutes(platform::Ticks time);

class TimelineShowing {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kShownFor = std::chrono::seconds(2);

  void OnSeek(Clock::time_point now) { shown_until_ = now + kShownFor; }
  void OnPause(bool paused, Clock::time_point now);
  // `o`: shown until `o` again, or hidden now.
  void Toggle(Clock::time_point now);
  bool Visible(Clock::time_point now) const;

 private:
  bool pinned_ = false;
  bool paused_ = false;
  bool hidden_by_key_ = false;  // `o` while paused hides it for the pause
  std::optional<Clock::time_point> shown_until_;
};

// What the bar shows, apart from how it is drawn.
struct TimelineLayout {
  std::string times;   // "1:23 / 4:11", or "1:23 / 4:11  2" in a later pass
  std::string scene;   // the part on show, upper case
  double position = 0.0;       // 0..1 along the bar
  std::vector<double> marks;   // where each part starts, 0..1
};
TimelineLayout LayOutTimeline(const session::PlayState& state);
// The emulated instant at a point of the bar, 0..1.
platform::Ticks InstantAtBar(const session::PlayState& state, double fraction);

// A 320 x 200 layer of 0xAARRGGBB pixels over the picture (alpha 0: the
// picture shows).
class OverlayLayer {
 public:
  static constexpr int kWidth = platform::kScreenWidth;
  static constexpr int kHeight = platform::kScreenHeight;
  // The timeline's band and its bar, in picture pixels.
  static constexpr int kBandTop = 176;
  static constexpr int kBarLeft = 6;
  static constexpr int kBarWidth = kWidth - 2 * kBarLeft;

  void Clear();
  bool empty() const { return empty_; }
  // The glyphs the demo loaded, taken once they are there.
  void TakeFont(const std::array<std::uint8_t, toolkit::kGlyphFontBytes>& font);
  void DrawTimeline(const TimelineLayout& layout);
  void DrawKeyHelp(const std::vector<std::string>& lines);
  const std::uint32_t* pixels() const { return pixels_.data(); }
  std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }

  // Where on the bar a picture point lies (0..1), when it is on the band.
  static std::optional<double> BarFractionAt(double picture_x, double picture_y);

 private:
  void Fill(int x, int y, int width, int height, std::uint32_t argb);
  void Text(int x, int y, std::string_view text, std::uint32_t argb);

  std::array<std::uint32_t, kWidth * kHeight> pixels_{};
  std::array<std::uint8_t, toolkit::kGlyphFontBytes> font_{};
  bool font_taken_ = false;
  bool empty_ = true;
};

// A picture pixel (0x00RRGGBB) under an overlay pixel.
inline std::uint32_t Blend(std::uint32_t under, std::uint32_t over) {
  const std::uint32_t alpha = over >> 24;
  if (alpha == 0) return under;
  if (alpha == 255) return over & 0xFFFFFFu;
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t a = (under >> shift) & 0xFF;
    const std::uint32_t b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha) / 255) << shift;
  }
  return out;
}

}  // namespace frontends
