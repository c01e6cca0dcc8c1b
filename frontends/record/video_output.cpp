#include "record/video_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/speaker_track.h"
#include "record/video_codecs.h"

namespace frontends {

namespace {

constexpr int kIoBufferBytes = 1 << 16;

std::string AvErrorText(int av_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(av_error, text, sizeof text);
  return text;
}

int WritePacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* io = static_cast<VideoOutput::FileIo*>(opaque);
  host::Status written = io->file.Write(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(size)));
  if (!written) {
    const int error_number = written.error().error_number;
    if (!io->failure) io->failure = written.error();
    if (io->matroska) io->extent.AddUnwritten(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(size)));
    return AVERROR(error_number != 0 ? error_number : EIO);
  }
  if (io->matroska) io->extent.Add(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(size)));
  return size;
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* io = static_cast<VideoOutput::FileIo*>(opaque);
  if (whence & AVSEEK_SIZE) return io->file.bytes_written();
  io->extent.Lost();
  host::Result<std::int64_t> position = io->file.Seek(offset, whence & ~AVSEEK_FORCE);
  return position ? *position : AVERROR(EINVAL);
}

}  // namespace

VideoOutput::VideoOutput() = default;
VideoOutput::~VideoOutput() = default;

bool VideoOutput::Fail(const std::string& what, int av_error) {
  // A failed write already has the system's reason; FFmpeg's code adds nothing.
  if (io_.failure) {
    error_ = io_.failure->Printed();
  } else {
    error_ = "quorl: cannot record " + io_.file.path() + ": " + what;
    if (av_error < 0) error_ += ": " + AvErrorText(av_error);
  }
  return false;
}

std::string VideoOutput::Open(const std::string& path, VideoContainer container, int scale) {
  // Failures come back as codes and are told in one line of our own.
  av_log_set_level(AV_LOG_FATAL);
  io_.failure.reset();
  io_.matroska = container == VideoContainer::Matroska;
  io_.extent = MatroskaExtent();
  if (host::Status created = io_.file.Create(path); !created) return created.error().Printed();
  av_ = std::make_unique<Codecs>();
  Codecs& av = *av_;
  av.scale = scale;
  const bool lossless = container == VideoContainer::Matroska;
  if (avformat_alloc_output_context2(&av.format, nullptr, lossless ? "matroska" : "mp4", nullptr) < 0) {
    Fail("no muxer", 0);
    return error_;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  av.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &io_, nullptr, WritePacket, SeekPacket);
  if (buffer == nullptr || av.io == nullptr) {
    if (av.io == nullptr) av_free(buffer);
    Fail("out of memory", 0);
    return error_;
  }
  av.format->pb = av.io;
  av.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  av.video_time_base = AVRational{platform::kFrameRateDen, platform::kFrameRateNum};
  av_reduce(&av.video_time_base.num, &av.video_time_base.den, av.video_time_base.num, av.video_time_base.den,
            INT32_MAX);
  if (!OpenPictures(container, scale)) return error_;

  const AVCodec* audio_codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (audio_codec == nullptr) {
    Fail(std::string("this FFmpeg has no ") + (lossless ? "FLAC" : "AAC") + " encoder", 0);
    return error_;
  }
  av.audio = avcodec_alloc_context3(audio_codec);
  AVCodecContext& a = *av.audio;
  a.sample_rate = kSampleRateHz;
  av_channel_layout_default(&a.ch_layout, 1);
  a.sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  a.time_base = AVRational{1, kSampleRateHz};
  if (!lossless) a.bit_rate = 128'000;
  if (av.format->oformat->flags & AVFMT_GLOBALHEADER) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int e = avcodec_open2(&a, audio_codec, nullptr); e < 0) {
    Fail(std::string("cannot open the ") + audio_codec->name + " encoder", e);
    return error_;
  }
  av.audio_stream = avformat_new_stream(av.format, nullptr);
  av.sound = av_frame_alloc();
  av.packet = av_packet_alloc();
  av.written = av_packet_alloc();
  if (av.audio_stream == nullptr || av.sound == nullptr || av.packet == nullptr || av.written == nullptr) {
    Fail("out of memory", 0);
    return error_;
  }
  avcodec_parameters_from_context(av.audio_stream->codecpar, &a);
  av.audio_stream->time_base = a.time_base;
  if (int e = avformat_write_header(av.format, nullptr); e < 0) {
    Fail("cannot write the header", e);
    return error_;
  }
  return {};
}

bool VideoOutput::WriteEncoded(AVPacket& packet, AVRational time_base, const AVStream& stream) {
  av_packet_rescale_ts(&packet, time_base, stream.time_base);
  packet.stream_index = stream.index;
  if (int w = av_interleaved_write_frame(av_->format, &packet); w < 0) return Fail("write failed", w);
  return true;
}

bool VideoOutput::WriteFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool pixels_changed,
                             bool dac_changed, std::int64_t pts) {
  if (av_->zmbv) return WriteZmbvFrame(indices, dac, pixels_changed, pts);
  return WriteH264Frame(indices, dac, pixels_changed || dac_changed, pts);
}

bool VideoOutput::DrainSound() {
  Codecs& av = *av_;
  for (;;) {
    const int e = avcodec_receive_packet(av.audio, av.packet);
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return Fail("encoding failed", e);
    if (!WriteEncoded(*av.packet, av.audio->time_base, *av.audio_stream)) return false;
  }
}

bool VideoOutput::SendAudioFrame(std::span<const std::int16_t> samples) {
  Codecs& av = *av_;
  AVFrame& sound = *av.sound;
  av_frame_unref(&sound);
  sound.format = av.audio->sample_fmt;
  sound.sample_rate = av.audio->sample_rate;
  av_channel_layout_copy(&sound.ch_layout, &av.audio->ch_layout);
  sound.nb_samples = static_cast<int>(samples.size());
  if (int e = av_frame_get_buffer(&sound, 0); e < 0) return Fail("out of memory", e);
  if (sound.format == AV_SAMPLE_FMT_S16) {
    std::copy(samples.begin(), samples.end(), reinterpret_cast<std::int16_t*>(sound.data[0]));
  } else {
    auto* out = reinterpret_cast<float*>(sound.data[0]);
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>(samples[i]) / 32768.0f;
  }
  sound.pts = av.audio_pts;
  av.audio_pts += sound.nb_samples;
  if (int e = avcodec_send_frame(av.audio, &sound); e < 0) return Fail("encoding failed", e);
  return DrainSound();
}

bool VideoOutput::WriteSamples(std::span<const std::int16_t> samples) {
  Codecs& av = *av_;
  av.queued_samples.insert(av.queued_samples.end(), samples.begin(), samples.end());
  const auto frame_size = static_cast<std::size_t>(av.audio->frame_size);
  std::size_t done = 0;
  while (av.queued_samples.size() - done >= frame_size) {
    if (!SendAudioFrame(std::span(av.queued_samples).subspan(done, frame_size))) return false;
    done += frame_size;
  }
  av.queued_samples.erase(av.queued_samples.begin(), av.queued_samples.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

bool VideoOutput::Finish(host::Ending ending) {
  Codecs& av = *av_;
  if (!av.queued_samples.empty()) {
    // Encoders that take only whole frames get the last one padded with silence.
    if (!(av.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      av.queued_samples.resize(static_cast<std::size_t>(av.audio->frame_size), 0);
    }
    if (!SendAudioFrame(av.queued_samples)) return false;
    av.queued_samples.clear();
  }
  if (int e = avcodec_send_frame(av.audio, nullptr); e < 0) return Fail("encoding failed", e);
  if (!DrainSound()) return false;
  if (av.h264 != nullptr) {
    if (int e = avcodec_send_frame(av.h264, nullptr); e < 0) return Fail("encoding failed", e);
    if (!DrainPictures()) return false;
  }
  if (int e = av_write_trailer(av.format); e < 0) return Fail("cannot write the trailer", e);
  avio_flush(av.io);
  if (av.io->error < 0) return Fail("write failed", av.io->error);
  av_.reset();
  if (host::Status committed = io_.file.Commit(ending);
      !committed) {
    io_.failure = committed.error();
    return Fail("", 0);
  }
  return true;
}

std::optional<double> VideoOutput::KeepWhatFitted() {
  const std::int64_t whole = io_.extent.whole_bytes();
  if (!io_.matroska || !io_.failure || whole <= 0) return std::nullopt;
  av_.reset();
  host::Status kept = io_.file.Truncate(whole);
  if (kept) kept = io_.file.Commit(host::Ending::CutShort);
  if (!kept) return std::nullopt;
  return static_cast<double>(io_.extent.whole_until_ms()) / 1000.0;
}

void VideoOutput::Discard() {
  av_.reset();
  io_.file.Discard();
}

}  // namespace frontends
