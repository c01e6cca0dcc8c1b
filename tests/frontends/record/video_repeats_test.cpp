// Which H.264 streams a repeat frame can follow: the parameter sets of real
// x264 encoders, opened the way the recorder opens its own.

#if defined(QUORL_HAVE_FFMPEG)

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/video_repeats.h"

namespace {

// libx264 on its fastest preset with these x264 settings on top, global
// headers and 4:2:0, not opened yet; null when this FFmpeg has no libx264.
AVCodecContext* FastX264(int width, int height, AVRational time_base, const std::string& x264_params) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->time_base = time_base;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  if (!x264_params.empty()) av_opt_set(context->priv_data, "x264-params", x264_params.c_str(), 0);
  return context;
}

// The encoder's global headers with these x264 settings on top of the
// fastest preset; nullopt when this FFmpeg has no libx264.
std::optional<bool> RepeatsFollow(const std::string& x264_params) {
  AVCodecContext* context = FastX264(320, 200, AVRational{1796, 125875}, x264_params);
  if (context == nullptr) return std::nullopt;
  std::optional<bool> follows;
  if (avcodec_open2(context, context->codec, nullptr) == 0) {
    frontends::H264Repeats repeats;
    follows = repeats.Start(std::span<const std::uint8_t>(context->extradata,
                                                          static_cast<std::size_t>(context->extradata_size)));
  }
  avcodec_free_context(&context);
  return follows;
}

struct StreamCase {
  const char* x264_params;
  bool repeats_follow;
};

TEST(VideoRepeatsTest, GivenAnEncodersParameterSetsWhenStartedThenOnlyStreamsARepeatCanFollowAreTaken) {
  const StreamCase cases[] = {
      {"", true},
      {"keyint=30", true},
      // The encoder's next picture could predict from a frame behind the repeats.
      {"ref=2", false},
      // B-frames bring picture order counts of their own.
      {"bframes=2", false},
      {"cabac=1", true},
      {"weightp=1", false},
      {"interlaced=1", false},
  };
  for (const StreamCase& c : cases) {
    const std::optional<bool> follows = RepeatsFollow(c.x264_params);
    if (!follows) GTEST_SKIP() << "no libx264 in this FFmpeg";
    EXPECT_EQ(*follows, c.repeats_follow) << "x264-params " << c.x264_params;
  }
}

// The decoded planes of one picture.
using Picture = std::vector<std::vector<std::uint8_t>>;

Picture Planes(const AVFrame& frame) {
  Picture planes;
  for (int p = 0; p < 3; ++p) {
    const int width = p == 0 ? frame.width : frame.width / 2;
    const int height = p == 0 ? frame.height : frame.height / 2;
    std::vector<std::uint8_t>& plane = planes.emplace_back();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
      plane.insert(plane.end(), row, row + width);
    }
  }
  return planes;
}

// One picture from x264 at a constant quantiser, then three repeats, decoded
// by FFmpeg's decoder with every error fatal; nullopt without libx264.
std::optional<std::vector<Picture>> DecodeWithRepeats(const std::string& x264_params, int qp) {
  AVCodecContext* encoder = FastX264(96, 64, AVRational{1, 70}, x264_params);
  if (encoder == nullptr) return std::nullopt;
  av_opt_set_int(encoder->priv_data, "qp", qp, 0);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = encoder->width;
  frame->height = encoder->height;
  AVPacket* packet = av_packet_alloc();
  std::vector<std::vector<std::uint8_t>> units;
  frontends::H264Repeats repeats;
  bool started = false;
  if (avcodec_open2(encoder, encoder->codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
    started = repeats.Start(std::span<const std::uint8_t>(encoder->extradata, static_cast<std::size_t>(encoder->extradata_size)));
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < (p == 0 ? 64 : 32); ++y) {
        for (int x = 0; x < (p == 0 ? 96 : 48); ++x) frame->data[p][y * frame->linesize[p] + x] = static_cast<std::uint8_t>(x * 7 + y * 13 + p * 50);
      }
    }
    frame->pts = 0;
    avcodec_send_frame(encoder, frame);
    avcodec_send_frame(encoder, nullptr);
    while (avcodec_receive_packet(encoder, packet) == 0) {
      if (auto renumbered = repeats.Renumber(std::span<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size)))) {
        units.push_back(*renumbered);
      }
      av_packet_unref(packet);
    }
    for (int k = 0; k < 3; ++k) units.push_back(repeats.Repeat());
  }
  std::vector<Picture> pictures;
  const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* decoder = avcodec_alloc_context3(h264);
  decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(encoder->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy_n(encoder->extradata, encoder->extradata_size, decoder->extradata);
  decoder->extradata_size = encoder->extradata_size;
  decoder->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
  if (started && avcodec_open2(decoder, h264, nullptr) == 0) {
    for (const auto& unit : units) {
      av_new_packet(packet, static_cast<int>(unit.size()));
      std::copy(unit.begin(), unit.end(), packet->data);
      if (avcodec_send_packet(decoder, packet) < 0) break;
      av_packet_unref(packet);
      while (avcodec_receive_frame(decoder, frame) == 0) pictures.push_back(Planes(*frame));
    }
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, frame) == 0) pictures.push_back(Planes(*frame));
  }
  avcodec_free_context(&decoder);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  return pictures;
}

// The repeat's slice takes its quantiser from the picture parameter set, and
// CABAC starts its skip flag's probability from that quantiser: below about
// 19 a skip is the less probable symbol at first.
TEST(VideoRepeatsTest, GivenEitherEntropyCoderAtAnyQuantiserWhenRepeatsFollowThenEachDecodesToThePicture) {
  for (const std::string params : {"cabac=0", "cabac=1"}) {
    for (const int qp : {1, 12, 18, 19, 25, 40, 51}) {
      const auto pictures = DecodeWithRepeats(params, qp);
      if (!pictures) GTEST_SKIP() << "no libx264 in this FFmpeg";
      ASSERT_EQ(pictures->size(), 4u) << params << ", qp " << qp;
      for (std::size_t k = 1; k < pictures->size(); ++k) {
        EXPECT_TRUE((*pictures)[k] == (*pictures)[0]) << params << ", qp " << qp << ", repeat " << k;
      }
    }
  }
}

TEST(VideoRepeatsTest, GivenNoParameterSetsWhenStartedThenNothingIsTaken) {
  frontends::H264Repeats repeats;
  EXPECT_FALSE(repeats.Start({}));
  const std::uint8_t truncated[] = {0, 0, 0, 1, 0x67, 0x42};
  EXPECT_FALSE(repeats.Start(truncated));
}

}  // namespace

#endif
