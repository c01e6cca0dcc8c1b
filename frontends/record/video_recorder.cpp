#include "record/video_recorder.h"

#include <array>
#include <cstdio>
#include <utility>
#include <cstring>
#include <vector>

#include "platform/dac.h"
#include "platform/display_memory.h"
#include "record/chapters.h"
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
  std::string Open(const std::string& path, const VideoSettings& settings) {
    fps_ = settings.fps;
    return output_.Open(path, settings);
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (failed_) return platform::Verdict::GoOn();
    samples_.clear();
    track_.OnFrame(frame.time, frame.speaker, samples_);
    if (!output_.WriteSamples(samples_)) return Failed();
    if (!origin_) origin_ = frame.time;
    // At a rate of its own the recording shows the screen that stood at
    // each of its instants: the frames up to this one show the last.
    if (fps_ != 0 && !WriteFramesBefore(frame.time)) return Failed();
    const bool graphics = frame.mode == platform::VideoMode::Graphics13h;
    const std::uint8_t* pixels = graphics ? frame.pixels : kBlackPlane.data();
    const std::uint8_t* dac = graphics ? frame.dac : kBlackDac.data();
    if (!screen_taken_ || std::memcmp(pixels, screen_pixels_.data(), kPlaneBytes) != 0) {
      std::memcpy(screen_pixels_.data(), pixels, kPlaneBytes);
      pixels_changed_ = true;
    }
    if (!screen_taken_ || std::memcmp(dac, screen_dac_.data(), kDacBytes) != 0) {
      std::memcpy(screen_dac_.data(), dac, kDacBytes);
      dac_changed_ = true;
    }
    screen_taken_ = true;
    chapters_.OnFrame(frames_, [this](std::int64_t pts, const std::string& title) { output_.MarkChapter(pts, title); });
    if (fps_ == 0 && !WriteScreen()) return Failed();
    return platform::Verdict::GoOn();
  }

  void OnLeadIn(const session::LeadIn& lead_in) override { track_.OnLeadIn(lead_in); }
  void OnLeadOut(std::span<const platform::SpeakerChange> changes) override { track_.OnLeadOut(changes); }

  void OnStep(std::uint32_t pass, std::size_t step) override { chapters_.OnStep(pass, step); }

  platform::Verdict OnEnd(const platform::RunEnd& run) override {
    if (finished_) return platform::Verdict::GoOn();
    finished_ = true;
    // A failure during the run has been reported already; one found now has not.
    const bool failed_before = failed_;
    std::string failure_line;
    if (!failed_ && fps_ != 0 && origin_ && !WriteFramesBefore(run.time)) {
      failed_ = true;
      failure_line = output_.error();
    }
    if (frames_ == 0) {
      output_.Discard();
      report_ = {session::Report::Kind::NotWritten, {NothingRecordedLine(output_.path())}};
      return failure_line.empty() ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(failure_line);
    }
    if (!failed_) {
      samples_.clear();
      track_.OnEnd(run.time, run.speaker, samples_);
      if (!output_.WriteSamples(samples_)) {
        failed_ = true;
        failure_line = output_.error();
      }
    }
    const RecordingEnd end = HowRecordingEnded(run.reason, failed_);
    const double seconds = fps_ != 0 ? static_cast<double>(frames_) / fps_
                                     : static_cast<double>(frames_) * platform::kFrameRateDen / platform::kFrameRateNum;
    // A .mkv that the disk stopped taking keeps its whole clusters.
    if (failed_) {
      if (const std::optional<double> kept = output_.KeepWhatFitted()) {
        report_ = {session::Report::Kind::CutShort, {RecordingLine(output_.file(), *kept, RecordingEnd::WriteFailed)}};
        if (failed_before || failure_line.empty()) return platform::Verdict::GoOn();
        return platform::Verdict::OutputFailed(failure_line);
      }
    }
    if (output_.Finish(end == RecordingEnd::Complete ? host::Ending::Complete : host::Ending::CutShort)) {
      report_ = {Written(end), {RecordingLine(output_.file(), seconds, end)}};
      if (failed_before || failure_line.empty()) return platform::Verdict::GoOn();
      return platform::Verdict::OutputFailed(failure_line);
    }
    // One line: why, unless the run's end has said so already, and the loss.
    if (failure_line.empty() && !failed_before) failure_line = output_.error();
    // The trailer that no longer fitted: the clusters before it still do.
    if (const std::optional<double> kept = output_.KeepWhatFitted()) {
      report_ = {session::Report::Kind::CutShort, {RecordingLine(output_.file(), *kept, RecordingEnd::WriteFailed)}};
      return platform::Verdict::OutputFailed(failure_line);
    }
    output_.Discard();
    // Where only the name could not be given, the data stays where it is.
    const std::string& holder = output_.file().committed_path();
    const std::string lost =
        holder.empty() ? driver::Printable(output_.path()) + " not written"
        : end == RecordingEnd::Complete
            ? driver::Printable(holder) + " holds the whole recording (" + FormatDuration(seconds) + ")"
            : driver::Printable(holder) + " holds the first " + FormatDuration(seconds);
    report_ = {session::Report::Kind::NotWritten, {failure_line.empty() ? "quorl: " + lost : failure_line + "; " + lost}};
    return platform::Verdict::OutputFailed({});
  }

  void Close() override { output_.Discard(); }
  session::Report TakeReport() override { return std::exchange(report_, {}); }

 private:
  platform::Verdict Failed() {
    failed_ = true;
    return platform::Verdict::OutputFailed(output_.error());
  }

  // The screen as it stands, as the next frame of the file.
  bool WriteScreen() {
    const bool first = frames_ == 0;
    if (!output_.WriteFrame(screen_pixels_.data(), screen_dac_.data(), first || pixels_changed_,
                            first || dac_changed_, static_cast<std::int64_t>(frames_))) {
      return false;
    }
    pixels_changed_ = dac_changed_ = false;
    ++frames_;
    return true;
  }

  // The frames of the file's own rate whose instants come before `time`.
  bool WriteFramesBefore(platform::Ticks time) {
    if (!screen_taken_) return true;
    const platform::Ticks since = time - *origin_;
    // Frame n's instant is n / fps seconds after the origin.
    while (static_cast<platform::Ticks>(frames_) * platform::kTicksPerSecond < since * fps_) {
      if (!WriteScreen()) return false;
    }
    return true;
  }

  VideoOutput output_;
  SpeakerTrack track_{TrackOrigin::FirstFrame};
  ChapterMarks chapters_;
  std::vector<std::int16_t> samples_;
  std::array<std::uint8_t, kPlaneBytes> screen_pixels_{};
  std::array<std::uint8_t, kDacBytes> screen_dac_{};
  bool screen_taken_ = false;
  bool pixels_changed_ = false;
  bool dac_changed_ = false;
  int fps_ = 0;
  std::optional<platform::Ticks> origin_;
  std::uint64_t frames_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  session::Report report_;
};

}  // namespace

std::unique_ptr<Frontend> OpenVideoRecorder(const std::string& path, const VideoSettings& settings,
                                            std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>();
  error = recorder->Open(path, settings);
  if (!error.empty()) return nullptr;
  return recorder;
}

}  // namespace frontends
