#include "audio/speaker_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/quiet_stderr.h"

namespace frontends {

namespace {

// 5.3 ms: what the device takes from the queue at a time, and so the least
// the queue must hold.
constexpr int kDeviceBufferSamples = 256;
constexpr const char* kServerBufferMs = "20";
// How long the first played frame waits for a device that has not begun to
// play: an idle sound server may take a second or two to start a new stream.
constexpr auto kLongestDeviceStart = std::chrono::milliseconds(2500);
constexpr auto kDeviceStartPoll = std::chrono::milliseconds(2);
// The silence kept queued meanwhile: more than a sound server takes at once
// to fill its own buffer (20 ms), so that what it takes later tells.
constexpr std::uint32_t kSilenceAheadBuffers = 8;
// More than this in the queue is a device that does not play: what comes
// then is not queued.
constexpr std::uint32_t kMostQueuedSamples = kSampleRateHz;

// Resamples block to one sample more or fewer by linear interpolation, so
// that the correction is a tiny change of pitch rather than a click.
void Stretch(const std::vector<std::int16_t>& block, int delta, std::vector<std::int16_t>& out) {
  out.clear();
  if (block.size() < 2) {
    out = block;
    return;
  }
  const std::size_t target = block.size() + static_cast<std::size_t>(delta > 0 ? 1 : 0) - (delta < 0 ? 1 : 0);
  const double step = static_cast<double>(block.size() - 1) / static_cast<double>(target - 1);
  for (std::size_t i = 0; i < target; ++i) {
    const double at = static_cast<double>(i) * step;
    const auto left = static_cast<std::size_t>(at);
    const std::size_t right = left + 1 < block.size() ? left + 1 : left;
    const double frac = at - static_cast<double>(left);
    out.push_back(static_cast<std::int16_t>(block[left] + (block[right] - block[left]) * frac));
  }
}

// The ALSA library writes its own errors to standard error, several lines
// for one missing device, where the program already says once that it plays
// silently. Its handler is set to one that says nothing, in the copy of the
// library that SDL opens by the same name; the library stays loaded.
void SayNothing(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaErrors() {
  using SetErrorHandler = int (*)(decltype(&SayNothing));
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  const auto set = reinterpret_cast<SetErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&SayNothing);
}

// With QUORL_REPORT_PACING=1, one line on standard error each time the
// device found the queue short, for measurements of the sound.
void ReportShortfall(std::uint32_t samples) {
  static const bool asked = [] {
    const char* value = std::getenv("QUORL_REPORT_PACING");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (asked && samples > 0) std::fprintf(stderr, "sound short by %u samples\n", samples);
}

// On the device's thread.
void FillFromQueue(void* queue, Uint8* stream, int bytes) {
  static_cast<PlayQueue*>(queue)->Pull(
      std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(std::int16_t)));
}

std::string NoDeviceLine() { return std::string("quorl: no audio device (") + SDL_GetError() + "); playing silently"; }

}  // namespace

SpeakerAudio::SpeakerAudio(bool mute) : queue_(kMostQueuedSamples + kSampleRateHz / 10), synth_(kSampleRateHz) {
  if (mute) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SilenceAlsaErrors();
  // SDL asks a PulseAudio (or PipeWire) server for a stream buffer as short
  // as its own device buffer, 5 ms, which a busy host lets run dry; the
  // server's client library takes a longer one from this variable. One the
  // user has set wins.
  ::setenv("PULSE_LATENCY_MSEC", kServerBufferMs, 0);
  const QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetSilenceNotice(NoDeviceLine());
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kDeviceBufferSamples;
  wanted.callback = &FillFromQueue;
  wanted.userdata = &queue_;
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    SetSilenceNotice(NoDeviceLine());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  buffer_samples_ = got.samples;
  keeper_.emplace(got.samples);
  // Silence from the start, so that the device is playing by the first frame.
  opened_ = std::chrono::steady_clock::now();
  QueueSilence(kSilenceAheadBuffers * buffer_samples_);
  SDL_PauseAudioDevice(device_, 0);
}

void SpeakerAudio::Close() {
  if (device_ == 0) return;
  Resume();
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SpeakerAudio::Hush() {
  if (device_ == 0 || !anchored_ || hushed_) return;
  hushed_ = true;
  // The wave runs on for the fade from where the last frame left it, on a
  // copy of the synthesis: the next frame heard takes up the speaker itself.
  SpeakerSynth tail = synth_;
  block_.clear();
  tail.Render({}, rendered_until_ + 2 * platform::kTicksPerMs, block_);
  gain_target_ = 0.0f;
  ApplyGain(block_);
  Queue(block_);
}

void SpeakerAudio::Pause() {
  if (device_ == 0) return;
  Hush();
  paused_ = true;
}

bool SpeakerAudio::Idle() {
  if (device_ == 0 || device_stopped_) return true;
  if (!paused_ || Queued() > 0) return false;
  // Stopped only once it plays silence, so that stopping is never heard.
  // Holding the device's lock keeps its thread asleep until Resume: a
  // paused device's thread would go on waking for every buffer.
  SDL_LockAudioDevice(device_);
  device_stopped_ = true;
  return true;
}

void SpeakerAudio::Resume() {
  if (device_ == 0) return;
  paused_ = false;
  if (device_stopped_) SDL_UnlockAudioDevice(device_);
  device_stopped_ = false;
}

void SpeakerAudio::SetMuted(bool muted) {
  muted_ = muted;
  if (!hushed_) gain_target_ = muted_ ? 0.0f : 1.0f;
}

void SpeakerAudio::ApplyGain(std::vector<std::int16_t>& block) {
  constexpr float kStep = 1000.0f / kSampleRateHz;  // a millisecond from 0 to 1
  if (gain_ == 1.0f && gain_target_ == 1.0f) return;
  for (std::int16_t& sample : block) {
    if (gain_ < gain_target_) gain_ = std::min(gain_target_, gain_ + kStep);
    if (gain_ > gain_target_) gain_ = std::max(gain_target_, gain_ - kStep);
    sample = static_cast<std::int16_t>(static_cast<float>(sample) * gain_);
  }
}

std::uint32_t SpeakerAudio::Queued() const { return queue_.Queued(); }

void SpeakerAudio::QueueSilence(std::uint32_t samples) {
  silence_.assign(samples, 0);
  silence_queued_ += static_cast<std::uint32_t>(queue_.Push(silence_));
}

void SpeakerAudio::WaitUntilPlaying() {
  // A device fills its own buffers at once when it opens, then plays or
  // waits: it plays once it takes another buffer a while after the first.
  const auto settled = std::chrono::microseconds(std::int64_t{3'000'000} * buffer_samples_ / kSampleRateHz);
  const auto deadline = opened_ + kLongestDeviceStart;
  std::optional<std::chrono::steady_clock::time_point> first_taken;
  std::optional<std::uint32_t> taken_when_settled;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    const std::uint32_t taken = silence_queued_ - Queued();
    if (taken > 0 && !first_taken) first_taken = now;
    if (first_taken && now - *first_taken >= settled && !taken_when_settled) taken_when_settled = taken;
    if (taken_when_settled && taken >= *taken_when_settled + buffer_samples_) break;
    if (Queued() < kSilenceAheadBuffers / 2 * buffer_samples_) QueueSilence(kSilenceAheadBuffers / 2 * buffer_samples_);
    std::this_thread::sleep_for(kDeviceStartPoll);
  }
  queue_.Clear();
}

void SpeakerAudio::Queue(const std::vector<std::int16_t>& block) {
  const std::uint32_t queued = Queued();
  if (queued > kMostQueuedSamples) return;
  const bool silent = std::all_of(block.begin(), block.end(), [](std::int16_t s) { return s == 0; });
  const std::uint32_t shortfall = queue_.TakeShortfall();
  ReportShortfall(shortfall);
  const QueuePlan plan = keeper_->Plan(queued, static_cast<std::uint32_t>(block.size()), silent, shortfall);
  if (plan.silence_before > 0) QueueSilence(plan.silence_before);
  const std::vector<std::int16_t>* data = &block;
  if (plan.stretch != 0) {
    Stretch(block, plan.stretch, adjusted_);
    data = &adjusted_;
  }
  const std::size_t kept = data->size() - plan.left_out;
  if (kept > 0) queue_.Push(std::span(data->data(), kept));
}

SpeakerAudio::~SpeakerAudio() { Close(); }

void SpeakerAudio::OnFrame(const platform::Frame& frame) {
  if (device_ == 0) {
    SayIfFirstUsed(frame);
    return;
  }
  block_.clear();
  if (!anchored_) {
    anchored_ = true;
    WaitUntilPlaying();
    synth_.Anchor(frame.time);
  }
  if (hushed_ || paused_) {
    Resume();
    hushed_ = false;
    gain_target_ = muted_ ? 0.0f : 1.0f;
    queue_.TakeShortfall();
    keeper_->StartAgain();
  }
  synth_.Render(frame.speaker, frame.time, block_);
  rendered_until_ = frame.time;
  ApplyGain(block_);
  Queue(block_);
}

void SpeakerAudio::Follow(const platform::Frame& frame) {
  if (device_ == 0 || !anchored_) {
    OnFrame(frame);
    return;
  }
  block_.clear();
  synth_.Render(frame.speaker, frame.time, block_);
  rendered_until_ = frame.time;
}

std::unique_ptr<SoundOutput> OpenSdlAudio(bool mute) { return std::make_unique<SpeakerAudio>(mute); }

}  // namespace frontends
