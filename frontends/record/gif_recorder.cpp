#include "record/gif_recorder.h"

#include <array>
#include <cstdio>
#include <utility>
#include <cstring>
#include <optional>
#include <vector>

#include "host/output_file.h"
#include "platform/dac.h"
#include "platform/display_memory.h"
#include "platform/retrace.h"
#include "record/gif_encoder.h"
#include "record/outcome.h"

namespace frontends {

namespace {

using platform::kDacBytes;
using platform::kPlaneBytes;
using platform::kScreenHeight;
using platform::kScreenWidth;

// The screen's row shown on each of the GIF's rows.
constexpr int SourceRow(int row) { return row * kScreenHeight / kGifHeight; }
static_assert(kGifWidth == kScreenWidth, "one GIF column per screen column");

// A frame of the file: what it shows, and for how many of 1/50 s.
struct Held {
  std::vector<std::uint8_t> bytes;  // the image, without its delay
  std::int64_t frames = 0;
};

class GifRecorder final : public Frontend {
 public:
  explicit GifRecorder(std::int64_t max_bytes) : max_bytes_(max_bytes) {}

  std::string Open(const std::string& path) {
    if (host::Status created = file_.Create(path); !created) return created.error().Printed();
    if (host::Status written = file_.Write(GifHeader(kGifWidth, kGifHeight)); !written) return written.error().Printed();
    written_bytes_ = file_.bytes_written();
    return {};
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (failed_) return platform::Verdict::GoOn();
    if (!origin_) origin_ = frame.time;
    if (!FramesBefore(frame.time)) return Failed();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    if (graphics) {
      std::memcpy(screen_.data(), frame.pixels, kPlaneBytes);
      std::memcpy(dac_.data(), frame.dac, kDacBytes);
    } else {
      screen_.fill(0);
      dac_.fill(0);
    }
    screen_taken_ = true;
    return platform::Verdict::GoOn();
  }

  platform::Verdict OnEnd(const platform::RunEnd& run) override {
    if (finished_) return platform::Verdict::GoOn();
    finished_ = true;
    const bool failed_before = failed_;
    std::string failure_line;
    if (!failed_ && origin_ && !(FramesBefore(run.time) && WriteHeld())) {
      failed_ = true;
      failure_line = failure_.Printed();
    }
    if (frames_ == 0) {
      file_.Discard();
      report_ = {session::Report::Kind::NotWritten, {NothingRecordedLine(file_.path())}};
      return platform::Verdict::GoOn();
    }
    const RecordingEnd end = HowRecordingEnded(run.reason, failed_);
    const std::uint8_t trailer[] = {kGifTrailer};
    const double seconds = static_cast<double>(frames_) / kGifFps;
    host::Status committed = file_.Write(trailer);
    if (committed) committed = file_.Commit(end == RecordingEnd::Complete ? host::Ending::Complete : host::Ending::CutShort);
    if (committed) {
      std::string line = RecordingLine(file_, seconds, end);
      if (stopped_) {
        line += "; it stopped at the " + std::to_string(max_bytes_ / 1'000'000) +
                " MB that a GIF may take (--seek and --until record a shorter clip)";
      }
      report_ = {Written(end), {line}};
      if (failed_before || failure_line.empty()) return platform::Verdict::GoOn();
      return platform::Verdict::OutputFailed(failure_line);
    }
    file_.Discard();
    const std::string lost = CommitFailedLine(committed.error(), file_, seconds, end);
    report_ = {session::Report::Kind::NotWritten, {}};
    if (!failure_line.empty()) report_.lines.push_back(failure_line);
    report_.lines.push_back(lost);
    return platform::Verdict::OutputFailed({});
  }

  void Close() override { file_.Discard(); }
  session::Report TakeReport() override { return std::exchange(report_, {}); }

 private:
  platform::Verdict Failed() {
    failed_ = true;
    return platform::Verdict::OutputFailed(failure_.Printed());
  }

  // The frames of 1/50 s whose instants come before `time` show the screen
  // as it stands.
  bool FramesBefore(platform::Ticks time) {
    if (!screen_taken_) return true;
    const platform::Ticks since = time - *origin_;
    while (!stopped_ && static_cast<platform::Ticks>(frames_) * platform::kTicksPerSecond < since * kGifFps) {
      if (!TakeFrame()) return false;
    }
    return true;
  }

  // The screen's colours, 8 bits each, as the next frame of 1/50 s.
  bool TakeFrame() {
    GifColours colours{};
    for (std::size_t i = 0; i < kDacBytes; ++i) colours[i] = platform::Expand6To8(dac_[i] & 0x3F);
    // Where the colour of a screen pixel changed since the file's last frame.
    int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
    std::array<bool, 256> used{};
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t* row = screen_.data() + y * kScreenWidth;
      std::uint32_t* shown = shown_.data() + y * kScreenWidth;
      std::uint8_t* changed = changed_.data() + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) {
        const std::uint8_t* c = &colours[3u * row[x]];
        const std::uint32_t colour = 0x1000000u | (c[0] << 16) | (c[1] << 8) | c[2];
        changed[x] = colour != shown[x] ? 1 : 0;
        if (changed[x] == 0) continue;
        shown[x] = colour;
        used[row[x]] = true;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ++frames_;
    if (right < 0) {
      // Nothing changed: the frame before lasts longer.
      ++held_.frames;
      return true;
    }
    if (!WriteHeld()) return false;
    if (stopped_) {
      --frames_;
      return true;
    }
    // The rectangle on the GIF's rows; unchanged pixels in it are left as
    // they were through an index that no changed pixel takes.
    std::optional<std::uint8_t> transparent;
    for (int i = 0; i < 256 && frames_ > 1; ++i) {
      if (!used[static_cast<std::size_t>(i)]) {
        transparent = static_cast<std::uint8_t>(i);
        break;
      }
    }
    int first_row = 0;
    while (SourceRow(first_row) < top) ++first_row;
    int last_row = first_row;
    while (last_row + 1 < kGifHeight && SourceRow(last_row + 1) <= bottom) ++last_row;
    const GifRectangle at{left, first_row, right - left + 1, last_row - first_row + 1};
    pixels_.clear();
    for (int row = first_row; row <= last_row; ++row) {
      const int y = SourceRow(row);
      const std::uint8_t* indices = screen_.data() + y * kScreenWidth;
      const std::uint8_t* changed = changed_.data() + y * kScreenWidth;
      for (int x = left; x <= right; ++x) pixels_.push_back(transparent && changed[x] == 0 ? *transparent : indices[x]);
    }
    held_.bytes = GifFrame(pixels_, at, colours, 0, transparent);
    held_.frames = 1;
    return true;
  }

  // The held frame, with its delay, once the next one differs or the run ends.
  bool WriteHeld() {
    if (held_.bytes.empty()) return true;
    if (stopped_) {
      frames_ -= held_.frames;
      held_.bytes.clear();
      return true;
    }
    const std::int64_t delay_cs = held_.frames * (100 / kGifFps);
    // The delay is the graphic control's fifth and sixth bytes; a hold
    // longer than its 655 s is cut to it.
    const auto delay = static_cast<std::uint16_t>(std::min<std::int64_t>(delay_cs, 0xFFFF));
    held_.bytes[4] = static_cast<std::uint8_t>(delay & 0xFF);
    held_.bytes[5] = static_cast<std::uint8_t>(delay >> 8);
    if (file_.bytes_written() + static_cast<std::int64_t>(held_.bytes.size()) + 1 > max_bytes_) {
      stopped_ = true;
      frames_ -= held_.frames;
      held_.bytes.clear();
      return true;
    }
    host::Status written = file_.Write(held_.bytes);
    held_.bytes.clear();
    if (!written) {
      failure_ = written.error();
      // What a failed write left half done goes, so the file ends on a whole frame.
      (void)file_.Truncate(written_bytes_);
      return false;
    }
    written_bytes_ = file_.bytes_written();
    return true;
  }

  std::int64_t max_bytes_ = kMaxGifBytes;
  host::OutputFile file_;
  host::Failure failure_;
  std::int64_t written_bytes_ = 0;  // up to the last whole frame
  std::array<std::uint8_t, kPlaneBytes> screen_{};
  std::array<std::uint8_t, kDacBytes> dac_{};
  std::array<std::uint32_t, kPlaneBytes> shown_{};  // 0: not drawn yet
  std::array<std::uint8_t, kPlaneBytes> changed_{};
  std::vector<std::uint8_t> pixels_;
  Held held_;
  bool screen_taken_ = false;
  std::optional<platform::Ticks> origin_;
  std::int64_t frames_ = 0;
  bool stopped_ = false;
  bool failed_ = false;
  bool finished_ = false;
  session::Report report_;
};

}  // namespace

std::unique_ptr<Frontend> MakeGifRecorder(const std::string& path, std::string& error, std::int64_t max_bytes) {
  auto recorder = std::make_unique<GifRecorder>(max_bytes);
  error = recorder->Open(path);
  if (!error.empty()) return nullptr;
  return recorder;
}

}  // namespace frontends
