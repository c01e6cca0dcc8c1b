#pragma once
// --record=FILE.gif: the picture as an animated GIF for chats and forums,
// at 320 x 240 (4:3, each screen pixel one wide and one or two tall, every
// fifth row doubled, nearest neighbour), 50 frames a second (the screen as
// it stood at each frame's instant; GIF counts delays in hundredths), each
// frame with the DAC's 256 colours as its own table, so that palette
// cycling is exact. Only what changed is drawn again. No sound.
//
// A GIF stops growing at kMaxGifBytes: the frames so far make a whole
// file, and the line that names it says where it stopped.

#include <cstdint>
#include <memory>
#include <string>

#include "common/frontend.h"

namespace frontends {

inline constexpr int kGifWidth = 320;
inline constexpr int kGifHeight = 240;
inline constexpr int kGifFps = 50;
inline constexpr std::int64_t kMaxGifBytes = 64'000'000;

// Creates FILE.part at once; nullptr and error on failure. `max_bytes`
// replaces the limit (for the tests).
std::unique_ptr<Frontend> MakeGifRecorder(const std::string& path, std::string& error,
                                          std::int64_t max_bytes = kMaxGifBytes);

}  // namespace frontends
