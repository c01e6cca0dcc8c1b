#pragma once
// What the front ends take from the command line: where to play, the
// window's scale and fullscreen, sound, and the recordings.

#include <optional>
#include <string>

#include "driver/option_table.h"

namespace frontends {

enum class FrontendKind { Window, Terminal, Headless };

// The largest whole factor of --scale and --record-scale.
inline constexpr int kMaxScale = 16;
inline constexpr int kDefaultRecordScale = 4;

struct FrontendSettings {
  std::optional<FrontendKind> kind;  // unset: chosen by what the host offers
  int scale = 0;                     // 0: the largest whole factor that fits
  bool fullscreen = false;
  bool mute = false;
  std::optional<std::string> wav_path;
  std::optional<std::string> record_path;
  int record_scale = kDefaultRecordScale;
};

// The rows of the front ends' options, writing into `into`, which must
// outlive the table.
driver::OptionTable FrontendOptionTable(FrontendSettings& into);

}  // namespace frontends
