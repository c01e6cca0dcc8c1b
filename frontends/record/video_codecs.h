#pragma once
// What a VideoOutput holds of FFmpeg: the container, the sound's encoder
// and the picture's, x264 for H.264 or our own for ZMBV. Seen by
// video_output.cpp and video_pictures.cpp only.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "record/video_output.h"
#include "record/video_repeats.h"
#include "record/zmbv_encoder.h"

namespace frontends {

// A keyframe at least every ten seconds of video, so that a player can seek.
inline constexpr std::int64_t kKeyframeIntervalFrames = 700;

// A screen pixel is 5/6 as wide as it is tall: 320 x 200 fills a 4:3
// screen. Enlarged `across` x `down`, a file's pixel is 5 down / 6 across
// as wide as tall: square at 5 x 6.
inline AVRational SampleAspect(RecordSize size) {
  AVRational aspect{5 * size.down, 6 * size.across};
  av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT32_MAX);
  return aspect;
}

struct VideoOutput::Codecs {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* written = nullptr;
  // One frame per retrace (359,200 dots of 1/25,175,000 s each), or 1/fps.
  AVRational video_time_base{1, 1};
  RecordSize size;
  std::int64_t next_video_pts = 0;  // one past the last frame given
  std::int64_t samples_sent = 0;    // to the sound's encoder
  struct Chapter {
    std::int64_t start = 0;  // in frames
    std::string title;
  };
  std::vector<Chapter> chapters;

  // H.264 through x264. An unchanged picture goes out as a repeat frame
  // where the stream allows.
  AVCodecContext* h264 = nullptr;
  AVFrame* picture = nullptr;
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

  // ZMBV: the indices at the recorded scale and the palette.
  std::unique_ptr<ZmbvEncoder> zmbv;
  std::vector<std::uint8_t> indices;
  ZmbvEncoder::Palette palette{};

  std::vector<std::int16_t> queued_samples;
  std::int64_t audio_pts = 0;

  ~Codecs() {
    av_packet_free(&written);
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&picture);
    avcodec_free_context(&audio);
    avcodec_free_context(&h264);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

}  // namespace frontends
