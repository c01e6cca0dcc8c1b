#pragma once
// The working data of one run of the greetings scene and the steps that the
// scene is made of, apart so that each can be run on its own.

#include <array>
#include <cstdint>
#include <string_view>

#include "scenes/plasma.h"
#include "scenes/starfield.h"

namespace scenes {

inline constexpr int kGreetingTextCount = 20;
inline constexpr std::int16_t kGreetingFrameCount = 301;

// Numbered 1..20 as shown; 13 and 14 end with a blank.
extern const std::array<std::string_view, kGreetingTextCount + 1> GreetingTexts;

struct GreetingsState {
  StarField Stars{};
  WaveTable ColumnWaves{};
  WaveTable RowWaves{};
  std::int16_t WindowX = 0;
  std::int16_t WindowY = 0;
  bool WindowMovesRight = true;
  bool WindowMovesDown = true;
  std::int16_t PlasmaPhase = 0;
  std::int16_t FrameIndex = 0;
  // 0 before the opening text.
  std::int16_t TextIndex = 0;
};

// Clears the screen, reseeds from the clock, places the stars, builds the
// wave tables and programs the scene's palette entries.
void SetUpGreetings(GreetingsState& state);
// Frame state.FrameIndex: stars, window, plasma, fire, then the text step.
void RunGreetingsFrame(GreetingsState& state);
// A new text in every frame whose number is a multiple of 15, stamped again
// in the three frames after it.
void StampGreetingText(GreetingsState& state);

}  // namespace scenes
