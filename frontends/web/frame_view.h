#pragma once
// What the page shows of the emulated monitor, in the form a canvas and a
// text panel take: the 320 x 200 picture as RGBA through the DAC, or the
// 80 x 25 text screen with its 16 text colours as RGBA. A frame that shows
// nothing new leaves the view as it was.

#include <array>
#include <cstdint>

#include "platform/display_memory.h"
#include "platform/sink.h"

namespace frontends {

class FrameView {
 public:
  // Takes the frame; returns true when what it shows changed.
  bool Take(const platform::Frame& frame);
  // Takes the text screen as it stands (the console's last lines come after
  // the last frame); returns true when it changed.
  bool TakeText(const platform::TextCell* text, const std::uint8_t* dac);

  bool graphics() const { return graphics_; }
  const std::uint8_t* rgba() const { return rgba_.data(); }
  const platform::TextCell* text() const { return text_.data(); }
  // Text colour n (0..15) as RGBA, through the DAC entry that the attribute
  // controller maps it to.
  const std::uint8_t* text_colours() const { return text_colours_.data(); }

 private:
  void Convert();

  bool shown_anything_ = false;
  bool graphics_ = false;
  std::array<std::uint8_t, platform::kPlaneBytes> pixels_{};
  std::array<std::uint8_t, 768> dac_{};
  std::array<std::uint8_t, platform::kPlaneBytes * 4> rgba_{};
  std::array<platform::TextCell, platform::kTextColumns * platform::kTextRows> text_{};
  std::array<std::uint8_t, 16 * 4> text_colours_{};
};

}  // namespace frontends
