#include "record/video_recorder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dac.h"
#include "platform/display_memory.h"
#include "record/outcome.h"
#include "record/speaker_track.h"
#include "record/video_output.h"

namespace frontends {

namespace {

using platform::kDacBytes;
using platform::kPlaneBytes;

// A text-mode frame is recorded as a black picture.
const std::array<std::uint8_t, kPlaneBytes> kBlackPlane{};
const std::array<std::uint8_t, kDacBytes> kBlackDac{};

class VideoRecorder final : public Frontend {
 public:
  std::string Open(const std::string& path, VideoContainer container, int scale) {
    return output_.Open(path, container, scale);
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (failed_) return platform::Verdict::GoOn();
    samples_.clear();
    track_.OnFrame(frame.time, frame.speaker, samples_);
    if (!output_.WriteSamples(samples_)) return Failed();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    const std::uint8_t* pixels = graphics ? frame.pixels : kBlackPlane.data();
    const std::uint8_t* dac = graphics ? frame.dac : kBlackDac.data();
    const bool pixels_changed = frames_ == 0 || std::memcmp(pixels, last_pixels_.data(), kPlaneBytes) != 0;
    const bool dac_changed = frames_ == 0 || std::memcmp(dac, last_dac_.data(), kDacBytes) != 0;
    if (pixels_changed) std::memcpy(last_pixels_.data(), pixels, kPlaneBytes);
    if (dac_changed) std::memcpy(last_dac_.data(), dac, kDacBytes);
    if (!output_.WriteFrame(pixels, dac, pixels_changed, dac_changed, static_cast<std::int64_t>(frames_))) {
      return Failed();
    }
    ++frames_;
    return platform::Verdict::GoOn();
  }

  platform::Verdict OnEnd(const platform::RunEnd& run) override {
    if (finished_) return platform::Verdict::GoOn();
    finished_ = true;
    if (frames_ == 0) {
      output_.Discard();
      std::fprintf(stderr, "%s\n", NothingRecordedLine(output_.path()).c_str());
      return platform::Verdict::GoOn();
    }
    // A failure during the run has been reported already; one found now has not.
    const bool failed_before = failed_;
    std::string failure_line;
    if (!failed_) {
      samples_.clear();
      track_.OnEnd(run.time, run.speaker, samples_);
      if (!output_.WriteSamples(samples_)) {
        failed_ = true;
        failure_line = output_.error();
      }
    }
    const RecordingEnd end = HowRecordingEnded(run.reason, failed_);
    const double seconds = static_cast<double>(frames_) * platform::kFrameRateDen / platform::kFrameRateNum;
    if (output_.Finish(end == RecordingEnd::Complete)) {
      std::fprintf(stderr, "%s\n", RecordingLine(output_.file(), seconds, end).c_str());
      if (failed_before || failure_line.empty()) return platform::Verdict::GoOn();
      return platform::Verdict::OutputFailed(failure_line);
    }
    // One line: why, unless the run's end has said so already, and the loss.
    if (failure_line.empty() && !failed_before) failure_line = output_.error();
    output_.Discard();
    // Where only the name could not be given, the data stays where it is.
    const std::string& holder = output_.file().committed_path();
    const std::string lost =
        holder.empty() ? driver::Printable(output_.path()) + " not written"
        : end == RecordingEnd::Complete
            ? driver::Printable(holder) + " holds the whole recording (" + FormatDuration(seconds) + ")"
            : driver::Printable(holder) + " holds the first " + FormatDuration(seconds);
    return platform::Verdict::OutputFailed(failure_line.empty() ? "quorl: " + lost : failure_line + "; " + lost);
  }

  void Close() override { output_.Discard(); }

 private:
  platform::Verdict Failed() {
    failed_ = true;
    return platform::Verdict::OutputFailed(output_.error());
  }

  VideoOutput output_;
  SpeakerTrack track_{TrackOrigin::FirstFrame};
  std::vector<std::int16_t> samples_;
  std::array<std::uint8_t, kPlaneBytes> last_pixels_{};
  std::array<std::uint8_t, kDacBytes> last_dac_{};
  std::uint64_t frames_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Frontend> OpenVideoRecorder(const std::string& path, VideoContainer container, int scale,
                                            std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>();
  error = recorder->Open(path, container, scale);
  if (!error.empty()) return nullptr;
  return recorder;
}

}  // namespace frontends
