#pragma once
// What the front ends take from the command line: where to play, the
// window's scale and fullscreen, sound, and the recordings.

#include <optional>
#include <string>
#include <string_view>

#include "driver/option_table.h"

namespace frontends {

enum class FrontendKind { Window, Terminal, Headless };

// What --frontend calls each; the front ends' table (common/frontend_table.h)
// says how each opens.
struct FrontendName {
  FrontendKind kind;
  std::string_view name;
};
inline constexpr FrontendName kFrontendNames[] = {
    {FrontendKind::Window, "window"}, {FrontendKind::Terminal, "terminal"}, {FrontendKind::Headless, "headless"}};

// The largest whole factor of --scale and --record-scale.
inline constexpr int kMaxScale = 16;
// An MP4 is made to be watched as it is; the lossless recording keeps each
// pixel once and leaves the scaling to the player.
inline constexpr int kDefaultMp4Scale = 4;
inline constexpr int kDefaultLosslessScale = 1;

struct FrontendSettings {
  std::optional<FrontendKind> kind;  // unset: chosen by what the host offers
  int scale = 0;                     // 0: the largest whole factor that fits
  bool fullscreen = false;
  bool mute = false;
  std::optional<std::string> wav_path;
  std::optional<std::string> record_path;
  std::optional<int> record_scale;  // unset: the container's default
};

// The rows of the front ends' options, writing into `into`, which must
// outlive the table.
driver::OptionTable FrontendOptionTable(FrontendSettings& into);

}  // namespace frontends
