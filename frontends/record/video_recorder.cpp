#include "record/video_recorder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/dumps.h"
#include "record/outcome.h"
#include "record/speaker_track.h"
#include "record/video_output.h"

namespace frontends {

namespace {

constexpr std::size_t kPlaneBytes = kScreenWidth * kScreenHeight;
constexpr std::size_t kDacBytes = 768;

// A text-mode frame is recorded as a black picture.
const std::array<std::uint8_t, kPlaneBytes> kBlackPlane{};
const std::array<std::uint8_t, kDacBytes> kBlackDac{};

class VideoRecorder final : public Frontend {
 public:
  std::string Open(const std::string& path, VideoContainer container, int scale) {
    return output_.Open(path, container, scale);
  }

  bool OnFrame(const platform::Frame& frame) override {
    if (failed_) return false;
    samples_.clear();
    if (!track_.OnFrame(frame.time, frame.skipping, frame.speaker, samples_)) return false;
    if (!output_.WriteSamples(samples_)) Failed();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    const std::uint8_t* pixels = graphics ? frame.pixels : kBlackPlane.data();
    const std::uint8_t* dac = graphics ? frame.dac : kBlackDac.data();
    const bool changed = frames_ == 0 || std::memcmp(pixels, last_pixels_.data(), kPlaneBytes) != 0 ||
                         std::memcmp(dac, last_dac_.data(), kDacBytes) != 0;
    if (changed) {
      std::memcpy(last_pixels_.data(), pixels, kPlaneBytes);
      std::memcpy(last_dac_.data(), dac, kDacBytes);
    }
    if (!output_.WriteFrame(pixels, dac, changed, static_cast<std::int64_t>(frames_))) Failed();
    ++frames_;
    return false;
  }

  void OnEnd(platform::Ticks time, std::span<const platform::SpeakerChange> speaker) override {
    if (finished_) return;
    finished_ = true;
    if (frames_ == 0) {
      output_.Discard();
      std::fprintf(stderr, "%s\n", RecordingLine(output_.path(), 0, RecordingEnd::Empty).c_str());
      return;
    }
    // A failure during the run has been reported already; one found now has not.
    const bool failed_before = failed_;
    std::string failure_line;
    if (!failed_) {
      samples_.clear();
      track_.OnEnd(time, speaker, samples_);
      if (!output_.WriteSamples(samples_)) {
        failed_ = true;
        failure_line = output_.error();
      }
    }
    const RecordingEnd end = HowRecordingEnded(failed_);
    const double seconds = static_cast<double>(frames_) * platform::kFrameRateDen / platform::kFrameRateNum;
    if (output_.Finish()) {
      std::fprintf(stderr, "%s\n", RecordingLine(output_.path(), seconds, end).c_str());
    } else {
      if (failure_line.empty()) failure_line = output_.error();
      output_.Discard();
      std::fprintf(stderr, "quorl: %s not written\n", output_.path().c_str());
    }
    if (!failed_before) ReportEndFailure(failure_line);
  }

  void Close() override { output_.Discard(); }

 private:
  [[noreturn]] void Failed() {
    failed_ = true;
    throw driver::OutputFailure(output_.error());
  }

  VideoOutput output_;
  SpeakerTrack track_{false};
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
