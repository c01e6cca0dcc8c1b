#include "record/video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/retrace.h"
#include "record/speaker_track.h"
#include "record/video_repeats.h"

namespace frontends {

namespace {

constexpr int kIoBufferBytes = 1 << 16;

// A keyframe at least every ten seconds of video, so that a player can seek.
constexpr std::int64_t kKeyframeIntervalFrames = 700;

// A pixel is 5/6 as wide as it is tall: 320 x 200 fills a 4:3 screen.
constexpr AVRational kSampleAspect{5, 6};

std::string AvErrorText(int av_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(av_error, text, sizeof text);
  return text;
}

int WritePacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* file = static_cast<driver::OutputFile*>(opaque);
  if (!file->Write(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(size)))) {
    return errno != 0 ? AVERROR(errno) : AVERROR(EIO);
  }
  return size;
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<driver::OutputFile*>(opaque);
  if (whence & AVSEEK_SIZE) return file->bytes_written();
  return file->Seek(offset, whence & ~AVSEEK_FORCE);
}

// The best H.264 encoder present: libx264 where the build has it.
const AVCodec* FindH264Encoder() {
  if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

}  // namespace

struct VideoOutput::Codecs {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* written = nullptr;
  int scale = 1;
  // An unchanged picture goes out as a repeat frame where the stream allows.
  H264Repeats repeats;
  bool repeating = false;
  // Frames sent to the encoder and not yet back, each with the repeats that
  // follow it.
  struct Pending {
    std::int64_t pts = 0;
    std::int64_t repeats = 0;
  };
  std::deque<Pending> pending;
  std::int64_t frames_sent = 0;
  std::int64_t keyframe_pts = 0;
  std::vector<std::int16_t> queued_samples;
  std::int64_t audio_pts = 0;

  ~Codecs() {
    av_packet_free(&written);
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&picture);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

VideoOutput::VideoOutput() = default;
VideoOutput::~VideoOutput() = default;

bool VideoOutput::Fail(const std::string& what, int av_error) {
  // A failed write already has the system's reason; FFmpeg's code adds nothing.
  if (!file_.error().empty()) {
    error_ = "quorl: " + file_.error();
  } else {
    error_ = "quorl: cannot record " + file_.path() + ": " + what;
    if (av_error < 0) error_ += ": " + AvErrorText(av_error);
  }
  return false;
}

std::string VideoOutput::Open(const std::string& path, VideoContainer container, int scale) {
  // Failures come back as codes and are told in one line of our own.
  av_log_set_level(AV_LOG_FATAL);
  if (std::string error = file_.Create(path); !error.empty()) return "quorl: " + error;
  av_ = std::make_unique<Codecs>();
  Codecs& av = *av_;
  av.scale = scale;
  const bool lossless = container == VideoContainer::Matroska;
  if (avformat_alloc_output_context2(&av.format, nullptr, lossless ? "matroska" : "mp4", nullptr) < 0) {
    Fail("no muxer", 0);
    return error_;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  av.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &file_, nullptr, WritePacket, SeekPacket);
  if (buffer == nullptr || av.io == nullptr) {
    if (av.io == nullptr) av_free(buffer);
    Fail("out of memory", 0);
    return error_;
  }
  av.format->pb = av.io;
  av.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  const AVCodec* video_codec = lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : FindH264Encoder();
  const AVCodec* audio_codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (video_codec == nullptr || audio_codec == nullptr) {
    Fail(std::string("this FFmpeg has no ") + (lossless ? "FFV1 or FLAC" : "H.264 or AAC") + " encoder", 0);
    return error_;
  }

  av.video = avcodec_alloc_context3(video_codec);
  AVCodecContext& v = *av.video;
  v.width = kScreenWidth * scale;
  v.height = kScreenHeight * scale;
  v.sample_aspect_ratio = kSampleAspect;
  // One frame per retrace: 359,200 dots of 1/25,175,000 s each.
  v.time_base = AVRational{platform::kFrameRateDen, platform::kFrameRateNum};
  av_reduce(&v.time_base.num, &v.time_base.den, v.time_base.num, v.time_base.den, INT32_MAX);
  v.framerate = AVRational{v.time_base.den, v.time_base.num};
  v.thread_count = 0;
  if (lossless) {
    v.pix_fmt = AV_PIX_FMT_BGR0;
    v.gop_size = 1;
    av_opt_set_int(v.priv_data, "level", 3, 0);
    av_opt_set_int(v.priv_data, "slices", 16, 0);
    av_opt_set_int(v.priv_data, "slicecrc", 1, 0);
  } else {
    v.pix_fmt = AV_PIX_FMT_YUV420P;
    v.color_range = AVCOL_RANGE_MPEG;
    v.colorspace = AVCOL_SPC_SMPTE170M;
    v.color_primaries = AVCOL_PRI_SMPTE170M;
    v.color_trc = AVCOL_TRC_SMPTE170M;
    v.gop_size = static_cast<int>(kKeyframeIntervalFrames);
    // A batch recording should run well ahead of real time: the fastest preset
    // roughly doubles the speed for about 1.7 times the size of "superfast".
    av_opt_set(v.priv_data, "preset", "ultrafast", 0);
    av_opt_set_int(v.priv_data, "forced-idr", 1, 0);
    // A constant quantiser: a picture the demo holds keeps the quality of
    // its first frame, and the palette cycles, where every macroblock changes
    // by a shade, keep theirs (a rate factor let them fall below 30 dB).
    av_opt_set(v.priv_data, "qp", "24", 0);
  }
  if (av.format->oformat->flags & AVFMT_GLOBALHEADER) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int e = avcodec_open2(&v, video_codec, nullptr); e < 0) {
    Fail(std::string("cannot open the ") + video_codec->name + " encoder", e);
    return error_;
  }
  if (!lossless && v.extradata != nullptr) {
    av.repeating = av.repeats.Start(std::span<const std::uint8_t>(v.extradata, static_cast<std::size_t>(v.extradata_size)));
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

  av.video_stream = avformat_new_stream(av.format, nullptr);
  av.audio_stream = avformat_new_stream(av.format, nullptr);
  if (av.video_stream == nullptr || av.audio_stream == nullptr) {
    Fail("out of memory", 0);
    return error_;
  }
  avcodec_parameters_from_context(av.video_stream->codecpar, &v);
  avcodec_parameters_from_context(av.audio_stream->codecpar, &a);
  av.video_stream->time_base = v.time_base;
  av.video_stream->avg_frame_rate = v.framerate;
  av.video_stream->r_frame_rate = v.framerate;
  av.video_stream->sample_aspect_ratio = kSampleAspect;
  av.audio_stream->time_base = a.time_base;

  av.picture = av_frame_alloc();
  av.sound = av_frame_alloc();
  av.packet = av_packet_alloc();
  av.written = av_packet_alloc();
  if (av.picture == nullptr || av.sound == nullptr || av.packet == nullptr || av.written == nullptr) {
    Fail("out of memory", 0);
    return error_;
  }
  av.picture->format = v.pix_fmt;
  av.picture->width = v.width;
  av.picture->height = v.height;
  av.picture->sample_aspect_ratio = kSampleAspect;
  if (int e = av_frame_get_buffer(av.picture, 0); e < 0) {
    Fail("out of memory", e);
    return error_;
  }
  if (int e = avformat_write_header(av.format, nullptr); e < 0) {
    Fail("cannot write the header", e);
    return error_;
  }
  return {};
}

bool VideoOutput::Drain(bool video) {
  Codecs& av = *av_;
  AVCodecContext* codec = video ? av.video : av.audio;
  AVStream* stream = video ? av.video_stream : av.audio_stream;
  for (;;) {
    const int e = avcodec_receive_packet(codec, av.packet);
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return Fail("encoding failed", e);
    if (video && av.repeating) {
      if (!WriteRenumbered()) return false;
      continue;
    }
    if (!WriteEncoded(*av.packet, *codec, *stream)) return false;
  }
}

bool VideoOutput::WriteEncoded(AVPacket& packet, const AVCodecContext& codec, const AVStream& stream) {
  av_packet_rescale_ts(&packet, codec.time_base, stream.time_base);
  packet.stream_index = stream.index;
  if (int w = av_interleaved_write_frame(av_->format, &packet); w < 0) return Fail("write failed", w);
  return true;
}

bool VideoOutput::WriteVideoBytes(std::span<const std::uint8_t> bytes, std::int64_t pts, bool key) {
  Codecs& av = *av_;
  AVPacket& packet = *av.written;
  av_packet_unref(&packet);
  if (int e = av_new_packet(&packet, static_cast<int>(bytes.size())); e < 0) return Fail("out of memory", e);
  std::memcpy(packet.data, bytes.data(), bytes.size());
  packet.pts = pts;
  packet.dts = pts;
  packet.duration = 1;
  if (key) packet.flags |= AV_PKT_FLAG_KEY;
  return WriteEncoded(packet, *av.video, *av.video_stream);
}

// The encoder's frame, numbered on from the repeats before it, then the
// repeats that follow it.
bool VideoOutput::WriteRenumbered() {
  Codecs& av = *av_;
  if (av.pending.empty()) return Fail("the encoder returned a frame it was not given", 0);
  const Codecs::Pending sent = av.pending.front();
  av.pending.pop_front();
  const bool key = (av.packet->flags & AV_PKT_FLAG_KEY) != 0;
  if (key) av.keyframe_pts = std::max(av.keyframe_pts, sent.pts);
  const auto renumbered = av.repeats.Renumber(std::span<const std::uint8_t>(av.packet->data, static_cast<std::size_t>(av.packet->size)));
  if (!renumbered) return Fail("the encoder wrote a slice that cannot be read", 0);
  if (!WriteVideoBytes(*renumbered, sent.pts, key)) return false;
  for (std::int64_t k = 1; k <= sent.repeats; ++k) {
    if (!WriteVideoBytes(av.repeats.Repeat(), sent.pts + k, false)) return false;
  }
  return true;
}

bool VideoOutput::WriteFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool changed, std::int64_t pts) {
  Codecs& av = *av_;
  AVFrame& picture = *av.picture;
  if (!changed && av.repeating && av.frames_sent > 0) {
    if (!av.pending.empty()) {
      ++av.pending.back().repeats;
      return true;
    }
    return WriteVideoBytes(av.repeats.Repeat(), pts, false);
  }
  if (changed) {
    if (int e = av_frame_make_writable(&picture); e < 0) return Fail("out of memory", e);
    const RgbPalette palette = PaletteFromDac(dac);
    if (picture.format == AV_PIX_FMT_BGR0) {
      ScaleToBgr0(indices, palette, av.scale, picture.data[0], picture.linesize[0]);
    } else {
      ScaleToYuv420(indices, palette, av.scale,
                    YuvPlanes{picture.data[0], picture.data[1], picture.data[2], picture.linesize[0],
                              picture.linesize[1], picture.linesize[2]});
    }
  }
  picture.pts = pts;
  picture.pict_type = AV_PICTURE_TYPE_NONE;
  if (av.repeating) {
    // Repeats do not count towards the encoder's keyframe interval.
    if (pts - av.keyframe_pts >= kKeyframeIntervalFrames) {
      picture.pict_type = AV_PICTURE_TYPE_I;
      av.keyframe_pts = pts;
    }
    av.pending.push_back(Codecs::Pending{pts, 0});
  }
  ++av.frames_sent;
  if (int e = avcodec_send_frame(av.video, &picture); e < 0) return Fail("encoding failed", e);
  return Drain(true);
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
  return Drain(false);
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

bool VideoOutput::Finish(bool complete) {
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
  if (!Drain(false)) return false;
  if (int e = avcodec_send_frame(av.video, nullptr); e < 0) return Fail("encoding failed", e);
  if (!Drain(true)) return false;
  if (int e = av_write_trailer(av.format); e < 0) return Fail("cannot write the trailer", e);
  avio_flush(av.io);
  if (av.io->error < 0) return Fail("write failed", av.io->error);
  av_.reset();
  if (!file_.Commit(complete)) return Fail("", 0);
  return true;
}

void VideoOutput::Discard() {
  av_.reset();
  file_.Discard();
}

}  // namespace frontends
