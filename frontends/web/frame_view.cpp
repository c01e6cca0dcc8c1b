/*
 * Keeps a copy of the last screen taken and reports whether a new one differs from it. Take
 * handles the 320 x 200 graphics mode and passes every other mode to TakeText; both compare first
 * and copy only on a change. graphics_ tells which kind was taken last and is part of the
 * comparison, so a switch of mode counts as a change even when the contents match the older copy.
 */
#include "web/frame_view.h"

#include <algorithm>
#include <cstring>

#include "platform/dac.h"

namespace frontends {

namespace {

std::array<std::uint8_t, 4> Rgba(const std::uint8_t* dac, int entry) {
  return {platform::Expand6To8(dac[3 * entry] & 0x3F), platform::Expand6To8(dac[3 * entry + 1] & 0x3F),
          platform::Expand6To8(dac[3 * entry + 2] & 0x3F), 0xFF};
}

}  // namespace

bool FrameView::Take(const platform::Frame& frame) {
  if (frame.mode != platform::VideoMode::Graphics13h) return TakeText(frame.text, frame.dac);
  const bool changed = !shown_anything_ || !graphics_ ||
                       std::memcmp(dac_.data(), frame.dac, dac_.size()) != 0 ||
                       std::memcmp(pixels_.data(), frame.pixels, pixels_.size()) != 0;
  if (!changed) return false;
  shown_anything_ = true;
  graphics_ = true;
  std::memcpy(dac_.data(), frame.dac, dac_.size());
  std::memcpy(pixels_.data(), frame.pixels, pixels_.size());
  // Reads dac_ and pixels_, so it must follow both copies.
  Convert();
  return true;
}

bool FrameView::TakeText(const platform::TextCell* text, const std::uint8_t* dac) {
  std::array<std::uint8_t, 16 * 4> colours{};
  for (int n = 0; n < 16; ++n) {
    const auto rgba = Rgba(dac, platform::TextColourDacEntry(n));
    std::copy(rgba.begin(), rgba.end(), colours.begin() + 4 * n);
  }
  // Only the 16 colours that text can use are compared; a change in another DAC entry is no change
  // here. The caller's text must hold as many cells as text_.
  const bool changed = !shown_anything_ || graphics_ || colours != text_colours_ ||
                       !std::equal(text_.begin(), text_.end(), text, [](const auto& a, const auto& b) {
                         return a.character == b.character && a.attribute == b.attribute;
                       });
  if (!changed) return false;
  shown_anything_ = true;
  graphics_ = false;
  text_colours_ = colours;
  std::copy(text, text + text_.size(), text_.begin());
  return true;
}

void FrameView::Convert() {
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  // Expanding the 256 entries once leaves a plain table lookup for each pixel.
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = Rgba(dac_.data(), i);
  for (std::size_t i = 0; i < pixels_.size(); ++i) std::memcpy(&rgba_[4 * i], colours[pixels_[i]].data(), 4);
}

}  // namespace frontends
