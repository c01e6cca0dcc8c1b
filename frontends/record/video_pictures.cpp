// The picture of a video recording: lossless ZMBV, palette indices with the
// DAC's colours, or H.264 through x264.

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

#include "record/video_codecs.h"
#include "record/video_output.h"

namespace frontends {

namespace {

// The best H.264 encoder present: libx264 where the build has it.
const AVCodec* FindH264Encoder() {
  if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

ZmbvEncoder::Palette ZmbvPalette(const std::uint8_t* dac) {
  const RgbPalette rgb = PaletteFromDac(dac);
  ZmbvEncoder::Palette palette{};
  for (std::size_t i = 0; i < 256; ++i) {
    palette[3 * i] = rgb.red[i];
    palette[3 * i + 1] = rgb.green[i];
    palette[3 * i + 2] = rgb.blue[i];
  }
  return palette;
}

}  // namespace

bool VideoOutput::OpenPictures(VideoContainer container, RecordSize size) {
  Codecs& av = *av_;
  const int width = kScreenWidth * size.across;
  const int height = kScreenHeight * size.down;
  const AVRational aspect = SampleAspect(size);
  av.video_stream = avformat_new_stream(av.format, nullptr);
  if (av.video_stream == nullptr) return Fail("out of memory", 0);
  AVStream& stream = *av.video_stream;
  stream.time_base = av.video_time_base;
  stream.avg_frame_rate = av_inv_q(av.video_time_base);
  stream.r_frame_rate = stream.avg_frame_rate;
  stream.sample_aspect_ratio = aspect;

  if (container == VideoContainer::Matroska) {
    av.zmbv = std::make_unique<ZmbvEncoder>(width, height, static_cast<int>(kKeyframeIntervalFrames));
    av.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!av.zmbv->ok()) return Fail("out of memory", 0);
    AVCodecParameters& p = *stream.codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = AV_CODEC_ID_ZMBV;
    p.format = AV_PIX_FMT_PAL8;
    p.width = width;
    p.height = height;
    p.bits_per_coded_sample = 8;
    p.sample_aspect_ratio = aspect;
    return true;
  }

  const AVCodec* codec = FindH264Encoder();
  if (codec == nullptr) return Fail("this FFmpeg has no H.264 encoder", 0);
  av.h264 = avcodec_alloc_context3(codec);
  av.picture = av_frame_alloc();
  if (av.h264 == nullptr || av.picture == nullptr) return Fail("out of memory", 0);
  AVCodecContext& v = *av.h264;
  v.width = width;
  v.height = height;
  v.sample_aspect_ratio = aspect;
  v.time_base = av.video_time_base;
  v.framerate = stream.avg_frame_rate;
  v.thread_count = 0;
  v.pix_fmt = AV_PIX_FMT_YUV420P;
  v.color_range = AVCOL_RANGE_MPEG;
  v.colorspace = AVCOL_SPC_SMPTE170M;
  v.color_primaries = AVCOL_PRI_SMPTE170M;
  v.color_trc = AVCOL_TRC_SMPTE170M;
  v.gop_size = static_cast<int>(kKeyframeIntervalFrames);
  // A batch recording should run well ahead of real time: the fastest
  // preset, with CABAC, which makes a pass 40 % smaller than CAVLC in a
  // third more time.
  av_opt_set(v.priv_data, "preset", "ultrafast", 0);
  av_opt_set_int(v.priv_data, "forced-idr", 1, 0);
  // A constant quantiser: a picture the demo holds keeps the quality of its
  // first frame, and so do the palette cycles (a rate factor let them fall
  // below 30 dB). A cycle moves every pixel's colour by a shade, which a wide
  // deadzone rounds away frame after frame until it shows; a narrower inter
  // deadzone codes the shade. Square pixels of 5 x 6 do not fall on the
  // transform's 4 x 4 blocks, so every block on a pixel's edge has detail
  // to code: at quantiser 25 the worst frame of a pass, in the random walk
  // and the Mandelbrot cycles, stays above 38 dB (PSNR over Y', Cb and Cr)
  // against the lossless recording, where 28 left it at 36 dB. Where the
  // pixels are whole 4 x 4 blocks (1280 x 800) quantiser 28 keeps 38 dB.
  const bool on_blocks = size.across % 4 == 0 && size.down % 4 == 0;
  av_opt_set(v.priv_data, "x264-params", "cabac=1:deadzone-inter=11", 0);
  av_opt_set(v.priv_data, "qp", on_blocks ? "28" : "25", 0);
  if (av.format->oformat->flags & AVFMT_GLOBALHEADER) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int e = avcodec_open2(&v, codec, nullptr); e < 0) {
    return Fail(std::string("cannot open the ") + codec->name + " encoder", e);
  }
  if (v.extradata != nullptr) {
    av.repeating = av.repeats.Start(std::span<const std::uint8_t>(v.extradata, static_cast<std::size_t>(v.extradata_size)));
  }
  avcodec_parameters_from_context(stream.codecpar, &v);
  av.picture->format = v.pix_fmt;
  av.picture->width = v.width;
  av.picture->height = v.height;
  av.picture->sample_aspect_ratio = aspect;
  if (int e = av_frame_get_buffer(av.picture, 0); e < 0) return Fail("out of memory", e);
  return true;
}

bool VideoOutput::WriteZmbvFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool pixels_changed,
                                 std::int64_t pts) {
  Codecs& av = *av_;
  if (pixels_changed) ScaleIndices(indices, av.size, av.indices.data(), kScreenWidth * av.size.across);
  const auto bytes = av.zmbv->Encode(pixels_changed ? av.indices.data() : nullptr, ZmbvPalette(dac));
  if (bytes.empty()) return Fail("compressing a picture failed", 0);
  return WriteVideoBytes(bytes, pts, av.zmbv->key());
}

bool VideoOutput::DrainPictures() {
  Codecs& av = *av_;
  for (;;) {
    const int e = avcodec_receive_packet(av.h264, av.packet);
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return Fail("encoding failed", e);
    if (av.repeating) {
      if (!WriteRenumbered()) return false;
      continue;
    }
    if (!WriteEncoded(*av.packet, av.h264->time_base, *av.video_stream)) return false;
  }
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
  return WriteEncoded(packet, av.video_time_base, *av.video_stream);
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

bool VideoOutput::WriteH264Frame(const std::uint8_t* indices, const std::uint8_t* dac, bool changed,
                                 std::int64_t pts) {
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
    ScaleToYuv420(indices, PaletteFromDac(dac), av.size,
                  YuvPlanes{picture.data[0], picture.data[1], picture.data[2], picture.linesize[0],
                            picture.linesize[1], picture.linesize[2]});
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
  if (int e = avcodec_send_frame(av.h264, &picture); e < 0) return Fail("encoding failed", e);
  return DrainPictures();
}

}  // namespace frontends
