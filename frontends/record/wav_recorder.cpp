/*
 * Gathers the speaker's samples in pending_ and writes them, about a second at a time, behind a
 * 44-byte header. That header goes out first with a data size of 0 and is overwritten in place at
 * the end, when the byte count is known. A failed write or a full file sets failed_: later frames
 * are then ignored, but the end of the run still tries to commit the bytes that data_bytes_
 * counts. Open comes before the first frame, and only the first OnEnd has an effect.
 */
#include "record/wav_recorder.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <limits>
#include <vector>

#include "record/outcome.h"
#include "driver/option_table.h"
#include "host/output_file.h"
#include "record/speaker_track.h"

namespace frontends {

namespace {

// Lowest byte first whatever the host's byte order: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Also the offset of the first sample in the file, which Flush relies on when it truncates.
constexpr std::size_t kHeaderBytes = 44;
// The RIFF size field counts 36 bytes of header besides the data.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36u;
// A second of sound per write.
constexpr std::size_t kFlushSamples = kSampleRateHz;

class WavRecorder final : public Frontend {
 public:
  // Returns an empty string on success. The header written here reserves its 44 bytes, so that
  // samples can simply be appended after it.
  std::string Open(const std::string& path) {
    if (host::Status created = file_.Create(path); !created) return created.error().Printed();
    const auto header = WavHeader(0, kSampleRateHz, 1);
    if (host::Status written = file_.Write(header); !written) return written.error().Printed();
    return {};
  }

  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (failed_) return platform::Verdict::GoOn();
    ++frames_;
    track_.OnFrame(frame.time, frame.speaker, pending_);
    if (pending_.size() >= kFlushSamples) return Flush();
    return platform::Verdict::GoOn();
  }

  void OnLeadIn(const session::LeadIn& lead_in) override { track_.OnLeadIn(lead_in); }
  void OnLeadOut(std::span<const platform::SpeakerChange> changes) override { track_.OnLeadOut(changes); }

  platform::Verdict OnEnd(const platform::RunEnd& run) override {
    if (finished_) return platform::Verdict::GoOn();
    finished_ = true;
    if (frames_ == 0) {
      file_.Discard();
      report_ = {session::Report::Kind::NotWritten, {NothingRecordedLine(file_.path())}};
      return platform::Verdict::GoOn();
    }
    // A failure during the run has been reported already; one found now has not.
    platform::Verdict verdict;
    if (!failed_) {
      track_.OnEnd(run.time, run.speaker, pending_);
      // This last flush may set failed_, so it has to come before the ending is worked out below.
      verdict = Flush();
    }
    const RecordingEnd end = HowRecordingEnded(run.reason, failed_);
    // The cast loses nothing, since Flush keeps data_bytes_ within kMaxDataBytes.
    const auto header = WavHeader(static_cast<std::uint32_t>(data_bytes_), kSampleRateHz, 1);
    const double seconds = static_cast<double>(data_bytes_ / 2) / kSampleRateHz;
    // The sizes must be in place before the commit; if this write fails, the commit is not tried.
    host::Status committed = file_.WriteAt(0, header);
    if (committed) committed = file_.Commit(end == RecordingEnd::Complete ? host::Ending::Complete : host::Ending::CutShort);
    if (committed) {
      report_ = {Written(end), {RecordingLine(file_, seconds, end)}};
      return verdict;
    }
    file_.Discard();
    report_ = {session::Report::Kind::NotWritten, {CommitFailedLine(committed.error(), file_, seconds, end)}};
    return verdict.Join(platform::Verdict::OutputFailed({}));
  }

  void Close() override { file_.Discard(); }
  session::Report TakeReport() override { return std::exchange(report_, {}); }

 private:
  platform::Verdict Flush() {
    if (pending_.empty()) return platform::Verdict::GoOn();
    std::uint64_t bytes = pending_.size() * sizeof(std::int16_t);
    const bool over_limit = data_bytes_ + bytes > kMaxDataBytes;
    // Cuts the batch to whole samples that still fit. The limit, 4294967259, is odd: with
    // 4294967200 bytes written, 59 remain, and clearing the low bit gives 58, or 29 samples.
    if (over_limit) bytes = (kMaxDataBytes - data_bytes_) & ~std::uint64_t{1};
    std::vector<std::uint8_t> little_endian(bytes);
    for (std::size_t i = 0; i < bytes / 2; ++i) {
      const auto sample = static_cast<std::uint16_t>(pending_[i]);
      little_endian[2 * i] = static_cast<std::uint8_t>(sample);
      little_endian[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    // Emptied before the write, so a batch that fails is dropped and not tried again.
    pending_.clear();
    if (host::Status written = file_.Write(little_endian); !written) {
      failed_ = true;
      // What a failed write left half done goes, so the header tells the truth.
      (void)file_.Truncate(static_cast<std::int64_t>(kHeaderBytes + data_bytes_));
      return platform::Verdict::OutputFailed(written.error().Printed());
    }
    // Counts only bytes from writes that succeeded; the header's sizes and the reported duration
    // both come from it.
    data_bytes_ += bytes;
    // The part that fitted is already written and counted, so the recording ends here but keeps
    // it.
    if (over_limit) {
      failed_ = true;
      return platform::Verdict::OutputFailed(
          host::Failure{"cannot write " + file_.path() + ": a WAV file holds at most 4 GiB"}.Printed());
    }
    return platform::Verdict::GoOn();
  }

  host::OutputFile file_;
  SpeakerTrack track_{TrackOrigin::PowerOn};
  std::vector<std::int16_t> pending_;
  // 64 bits wide, so that the sum compared with the limit in Flush cannot wrap.
  std::uint64_t data_bytes_ = 0;
  std::uint64_t frames_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  session::Report report_;
};

}  // namespace

std::array<std::uint8_t, 44> WavHeader(std::uint32_t data_bytes, int sample_rate_hz, int channels) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  const auto rate = static_cast<std::uint32_t>(sample_rate_hz);
  const auto block_align = static_cast<std::uint32_t>(channels * 2);
  std::copy_n("RIFF", 4, h.begin());
  // Wraps if data_bytes exceeds kMaxDataBytes; callers keep below that.
  PutLe(&h[4], 36 + data_bytes, 4);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  PutLe(&h[16], 16, 4);
  PutLe(&h[20], 1, 2);  // PCM
  PutLe(&h[22], static_cast<std::uint32_t>(channels), 2);
  PutLe(&h[24], rate, 4);
  // Bytes per second: 48000 mono samples of 2 bytes give 96000.
  PutLe(&h[28], rate * block_align, 4);
  PutLe(&h[32], block_align, 2);
  PutLe(&h[34], 16, 2);
  std::copy_n("data", 4, h.begin() + 36);
  PutLe(&h[40], data_bytes, 4);
  return h;
}

std::unique_ptr<Frontend> MakeWavRecorder(const std::string& path, std::string& error) {
  auto recorder = std::make_unique<WavRecorder>();
  error = recorder->Open(path);
  if (!error.empty()) return nullptr;
  return recorder;
}

}  // namespace frontends
