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

// The largest whole factor of --scale, and of --record-size each way.
inline constexpr int kMaxScale = 16;

// How a recording enlarges the screen: each of its pixels `across` x `down`
// whole pixels of the file, nearest neighbour. The file's pixel aspect is
// set so that any enlargement shows at 4:3.
struct RecordSize {
  int across = 1;
  int down = 1;
  bool operator==(const RecordSize&) const = default;
};
// An MP4 is made to be watched and shared as it is: square pixels at 4:3,
// each screen pixel 5 x 6 (1600 x 1200). The lossless recording keeps each
// pixel once and leaves the scaling to the player.
inline constexpr RecordSize kDefaultMp4Size{5, 6};
inline constexpr RecordSize kDefaultLosslessSize{1, 1};

struct FrontendSettings {
  std::optional<FrontendKind> kind;  // unset: chosen by what the host offers
  int scale = 0;                     // 0: the largest whole factor that fits
  bool fullscreen = false;
  bool mute = false;
  std::optional<std::string> wav_path;
  std::optional<std::string> record_path;
  std::optional<RecordSize> record_size;  // unset: the container's default
  // Which of --record-size and --record-scale gave it, for the line that
  // refuses both or either without a recording.
  std::string record_size_option;
  int record_fps = 0;  // 0: the monitor's 70.086 Hz; else 50 or 60
};

// The rows of the front ends' options, writing into `into`, which must
// outlive the table.
driver::OptionTable FrontendOptionTable(FrontendSettings& into);

}  // namespace frontends
