/*
 * Chooses and opens the recorders that the output options ask for. MakeRecorders finds a row of
 * kRecorders for each given path by its option and ending, then opens the chosen rows behind one
 * TeeSink. Both names are checked before a recorder is opened, so a bad second name does not leave
 * the first recording begun. A null result with an empty error means that no recording was
 * requested.
 */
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

// The lambda takes unsigned char because std::tolower is undefined for the negative values that a
// plain char can hold.
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An empty result means the name was accepted: a status that tests true is success, and otherwise
// its line becomes the message.
std::string CheckOutputName(const std::string& option, const std::string& path) {
  const host::Status refused = host::CheckOutputName(path);
  return refused ? std::string() : "quorl: bad value for --" + option + ": " + driver::Printable(refused.error().line);
}

// The demo's own title screen names it and its maker: "THE QUORL" over
// "D  E M  O" (its letters spread out), then "BY MERVOK".
std::string DemoTitle() {
  // Dropping the spaces joins the spread letters, so "D  E M  O" becomes "DEMO" and the title "THE
  // QUORL DEMO".
  std::string second;
  for (const char* c = scenes::kTitleLines[1]; *c != '\0'; ++c) {
    if (*c != ' ') second += *c;
  }
  return std::string(scenes::kTitleLines[0]) + " " + second;
}

std::string DemoAuthor() {
  const std::string line = scenes::kTitleLines[2];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
  // line without "BY " is returned whole.
  return line.rfind("BY ", 0) == 0 ? line.substr(3) : line;
}

}  // namespace

namespace {

bool EndsWith(const std::string& path, std::string_view suffix) {
  const std::string lower = LowerCase(path);
  // The path must be longer than the suffix, so a bare ".mp4" does not match; the same test keeps
  // the subtraction from wrapping. Only the path is lowered, so suffixes have to be given in lower
  // case.
  return lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::unique_ptr<Frontend> OpenVideo(VideoContainer container, const std::string& path,
                                    const FrontendSettings& options, std::string& error) {
  VideoSettings video_settings;
  video_settings.container = container;
  video_settings.size =
      options.record_size.value_or(container == VideoContainer::Mp4 ? kDefaultMp4Size : kDefaultLosslessSize);
  video_settings.fps = options.record_fps;
  video_settings.title = DemoTitle();
  video_settings.author = DemoAuthor();
  video_settings.encoder = std::string("quorl ") + QUORL_VERSION;
  return MakeVideoRecorder(path, video_settings, error);
}

std::unique_ptr<Frontend> OpenMp4(const std::string& path, const FrontendSettings& options, std::string& error) {
  return OpenVideo(VideoContainer::Mp4, path, options, error);
}

std::unique_ptr<Frontend> OpenMatroska(const std::string& path, const FrontendSettings& options, std::string& error) {
  return OpenVideo(VideoContainer::Matroska, path, options, error);
}

std::unique_ptr<Frontend> OpenGif(const std::string& path, const FrontendSettings& options, std::string& error) {
  // A size or rate is refused rather than ignored, since it could have no effect on a GIF. If both
  // are given, the message names the size option.
  if (options.record_size || options.record_fps != 0) {
    error = std::string("quorl: --") + (options.record_size ? options.record_size_option : "record-fps") +
            " shapes an MP4 or MKV: a GIF is always " + std::to_string(kGifWidth) + "x" +
            std::to_string(kGifHeight) + " at " + std::to_string(kGifFps) + " frames a second";
    return nullptr;
  }
  return MakeGifRecorder(path, error);
}

std::unique_ptr<Frontend> OpenWav(const std::string& path, const FrontendSettings&, std::string& error) {
  return MakeWavRecorder(path, error);
}

// The recorders, one row each: the option that names the file, the ending
// that chooses the row, and how it opens. The rows of one option are
// tried in order; the recorders record in the order of the rows.
struct RecorderRow {
  std::string_view option;
  std::string_view ending;
  // Unset for a row that is not a video, such as WAV.
  std::optional<VideoContainer> container;
  std::unique_ptr<Frontend> (*open)(const std::string& path, const FrontendSettings& options, std::string& error);
};

// Endings lists the rows in this order in its message. A new format needs a row here; a new option
// also needs a case in PathOf and a place in the option list of MakeRecorders.
constexpr RecorderRow kRecorders[] = {
    {"record", ".mp4", VideoContainer::Mp4, OpenMp4},
    {"record", ".mkv", VideoContainer::Matroska, OpenMatroska},
    {"record", ".gif", VideoContainer::Gif, OpenGif},
    {"wav", ".wav", std::nullopt, OpenWav},
};

// Anything but "wav" yields the record path. The result refers into options, so it must not
// outlive them.
const std::optional<std::string>& PathOf(const FrontendSettings& options, std::string_view option) {
  return option == "wav" ? options.wav_path : options.record_path;
}

// "the name must end in .mp4, .mkv or .gif"
std::string Endings(std::string_view option) {
  std::vector<std::string_view> endings;
  for (const RecorderRow& row : kRecorders) {
    if (row.option == option) endings.push_back(row.ending);
  }
  std::string text = "the name must end in ";
  for (std::size_t i = 0; i < endings.size(); ++i) {
    // The first ending gets no separator, the last " or ", those between a comma. A single ending
    // counts as the first, which gives "the name must end in .wav".
    text += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + std::string(endings[i]);
  }
  return text;
}

// The pointer leads into the constant table, so it stays valid for the whole program; null means
// that no row of this option fits the ending.
const RecorderRow* RowFor(std::string_view option, const std::string& path) {
  for (const RecorderRow& row : kRecorders) {
    if (row.option == option && EndsWith(path, row.ending)) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<VideoContainer> ContainerForPath(const std::string& path) {
  // Only the rows of "record" are searched, so a .wav path gives no container.
  const RecorderRow* row = RowFor("record", path);
  return row != nullptr ? row->container : std::nullopt;
}

std::unique_ptr<Frontend> MakeRecorders(const FrontendSettings& options, std::size_t start_step,
                                        const std::string& speed, bool show_progress, std::string& error,
                                        const std::optional<driver::Target>& seek,
                                        const std::optional<driver::Target>& until) {
  // Cleared first, so that a caller can tell "nothing to record" from a failure when the result is
  // null.
  error.clear();
  if (!options.wav_path && !options.record_path) return nullptr;
  std::vector<std::pair<const RecorderRow*, std::string>> chosen;
  // This follows the order of the table's rows, so the recorders are opened and added in that
  // order too. With two bad names, the one for --record is reported.
  for (const std::string_view option : {std::string_view("record"), std::string_view("wav")}) {
    const std::optional<std::string>& path = PathOf(options, option);
    if (!path) continue;
    error = CheckOutputName(std::string(option), *path);
    if (!error.empty()) return nullptr;
    const RecorderRow* row = RowFor(option, *path);
    if (row == nullptr) {
      error = "quorl: bad value for --" + std::string(option) + ": '" + driver::Printable(*path) + "' (" +
              Endings(option) + ")";
      return nullptr;
    }
    chosen.emplace_back(row, *path);
  }
  // Equal path strings cannot get this far, because the endings of the two options differ. The
  // question is whether two different names lead to one file, which both recorders would then
  // write.
  if (options.wav_path && options.record_path && host::SameFile(*options.wav_path, *options.record_path)) {
    error = "quorl: --wav and --record name the same file '" + *options.wav_path + "'";
    return nullptr;
  }

  auto recorders = std::make_unique<TeeSink>();
  // First, so that the bar line is ended before the recorders' last lines.
  if (show_progress) {
    // The terminal test and the output use the same stream, standard error, so redirecting it
    // selects the plain lines instead of the bar.
    recorders->Add(std::make_unique<ProgressReport>(start_step, speed, ::isatty(STDERR_FILENO) != 0, stderr,
                                                    ClipOf(seek, until, speed)));
  }
  for (const auto& [row, path] : chosen) {
    // Each opener is handed the caller's error string to fill. Returning null also destroys the
    // TeeSink built so far, so the caller gets either the full set of recorders or none.
    auto recorder = row->open(path, options, error);
    if (!recorder) return nullptr;
    recorders->Add(std::move(recorder));
  }
  return recorders;
}

}  // namespace frontends
