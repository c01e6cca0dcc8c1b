#include "audio/speaker_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "common/quiet_stderr.h"

namespace frontends {

namespace {

constexpr int kDeviceBufferSamples = 256;
// One frame's worth of samples, rounded up.
constexpr auto kFrameSamples =
    static_cast<std::uint32_t>((std::int64_t{kSampleRateHz} * platform::kFrameRateDen + platform::kFrameRateNum - 1) /
                               platform::kFrameRateNum);
// What the queue should hold just before a frame's block arrives: enough to
// ride out a late frame, short enough to keep the delay under 50 ms.
constexpr std::uint32_t kMarginSamples = kSampleRateHz / 100;
constexpr std::uint32_t kTooFullSamples = kMarginSamples + kFrameSamples / 2;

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

std::string NoDeviceLine() { return std::string("quorl: no audio device (") + SDL_GetError() + "); playing silently"; }

}  // namespace

SpeakerAudio::SpeakerAudio(bool mute) : synth_(kSampleRateHz) {
  if (mute) return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SilenceAlsaErrors();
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
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    SetSilenceNotice(NoDeviceLine());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

void SpeakerAudio::Close() {
  if (device_ == 0) return;
  SDL_ClearQueuedAudio(device_);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SpeakerAudio::Pause() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void SpeakerAudio::Resume() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void SpeakerAudio::Queue(const std::vector<std::int16_t>& block) {
  const auto queued = static_cast<std::uint32_t>(SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t));
  if (queued == 0) {
    // Started, or ran dry after a stall: refill the margin with silence.
    const std::vector<std::int16_t> silence(kMarginSamples, 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<std::uint32_t>(silence.size() * sizeof(std::int16_t)));
  }
  int delta = 0;
  if (queued > kTooFullSamples) delta = -1;
  if (queued != 0 && queued < kMarginSamples / 2) delta = 1;
  const std::vector<std::int16_t>* data = &block;
  if (delta != 0) {
    Stretch(block, delta, adjusted_);
    data = &adjusted_;
  }
  if (!data->empty()) {
    SDL_QueueAudio(device_, data->data(), static_cast<std::uint32_t>(data->size() * sizeof(std::int16_t)));
  }
}

SpeakerAudio::~SpeakerAudio() { Close(); }

void SpeakerAudio::OnFrame(const platform::Frame& frame) {
  if (device_ == 0) {
    SayIfFirstUsed(frame);
    return;
  }
  if (frame.skipping) {
    if (!frame.speaker.empty()) state_before_start_ = frame.speaker.back();
    return;
  }
  block_.clear();
  if (!anchored_) {
    anchored_ = true;
    synth_.Anchor(frame.time);
    if (state_before_start_) synth_.Render(std::span(&*state_before_start_, 1), frame.time, block_);
  }
  synth_.Render(frame.speaker, frame.time, block_);
  Queue(block_);
}

std::unique_ptr<SoundOutput> OpenSdlAudio(bool mute) { return std::make_unique<SpeakerAudio>(mute); }

}  // namespace frontends
