#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/frontend.h"
#include "common/tee_sink.h"
#include "driver/option_table.h"
#include "host/output_file.h"
#include "record/gif_recorder.h"
#include "record/progress.h"
#include "record/video_recorder.h"
#include "record/wav_recorder.h"
#include "scenes/scenes.h"

namespace frontends {

namespace {

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string CheckOutputName(const std::string& option, const std::string& path) {
  const host::Status refused = host::CheckOutputName(path);
  return refused ? std::string() : "quorl: bad value for --" + option + ": " + driver::Printable(refused.error().line);
}

// The demo's own title screen names it and its maker: "THE QUORL" over
// "D  E M  O" (its letters spread out), then "BY MERVOK".
std::string DemoTitle() {
  std::string second;
  for (const char* c = scenes::kTitleLines[1]; *c != '\0'; ++c) {
    if (*c != ' ') second += *c;
  }
  return std::string(scenes::kTitleLines[0]) + " " + second;
}

std::string DemoAuthor() {
  const std::string line = scenes::kTitleLines[2];
  return line.rfind("BY ", 0) == 0 ? line.substr(3) : line;
}

}  // namespace

std::optional<VideoContainer> ContainerForPath(const std::string& path) {
  const std::string lower = LowerCase(path);
  const auto ends_with = [&](const std::string& suffix) {
    return lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends_with(".mp4")) return VideoContainer::Mp4;
  if (ends_with(".mkv")) return VideoContainer::Matroska;
  if (ends_with(".gif")) return VideoContainer::Gif;
  return std::nullopt;
}

std::unique_ptr<Frontend> MakeRecorders(const FrontendSettings& options, std::size_t start_step,
                                        const std::string& speed, bool show_progress, std::string& error,
                                        const std::optional<driver::Target>& seek,
                                        const std::optional<driver::Target>& until) {
  error.clear();
  if (!options.wav_path && !options.record_path) return nullptr;
  std::optional<VideoContainer> container;
  if (options.record_path) {
    error = CheckOutputName("record", *options.record_path);
    if (!error.empty()) return nullptr;
    container = ContainerForPath(*options.record_path);
    if (!container) {
      error = "quorl: bad value for --record: '" + driver::Printable(*options.record_path) +
              "' (the name must end in .mp4, .mkv or .gif)";
      return nullptr;
    }
    if (*container == VideoContainer::Gif && (options.record_size || options.record_fps != 0)) {
      error = std::string("quorl: --") + (options.record_size ? options.record_size_option : "record-fps") +
              " shapes an MP4 or MKV: a GIF is always " + std::to_string(kGifWidth) + "x" +
              std::to_string(kGifHeight) + " at " + std::to_string(kGifFps) + " frames a second";
      return nullptr;
    }
  }
  if (options.wav_path) {
    error = CheckOutputName("wav", *options.wav_path);
    if (!error.empty()) return nullptr;
    if (options.record_path && host::SameFile(*options.wav_path, *options.record_path)) {
      error = "quorl: --wav and --record name the same file '" + *options.wav_path + "'";
      return nullptr;
    }
  }

  auto recorders = std::make_unique<TeeSink>();
  // First, so that the bar line is ended before the recorders' last lines.
  if (show_progress) {
    recorders->Add(std::make_unique<ProgressReport>(start_step, speed, ::isatty(STDERR_FILENO) != 0, stderr,
                                                    ClipOf(seek, until, speed)));
  }
  if (options.record_path && *container == VideoContainer::Gif) {
    auto gif = MakeGifRecorder(*options.record_path, error);
    if (!gif) return nullptr;
    recorders->Add(std::move(gif));
  } else if (options.record_path) {
    VideoSettings video_settings;
    video_settings.container = *container;
    video_settings.size = options.record_size.value_or(*container == VideoContainer::Mp4 ? kDefaultMp4Size
                                                                                        : kDefaultLosslessSize);
    video_settings.fps = options.record_fps;
    video_settings.title = DemoTitle();
    video_settings.author = DemoAuthor();
    video_settings.encoder = std::string("quorl ") + QUORL_VERSION;
    auto video = MakeVideoRecorder(*options.record_path, video_settings, error);
    if (!video) return nullptr;
    recorders->Add(std::move(video));
  }
  if (options.wav_path) {
    auto wav = MakeWavRecorder(*options.wav_path, error);
    if (!wav) return nullptr;
    recorders->Add(std::move(wav));
  }
  return recorders;
}

}  // namespace frontends
