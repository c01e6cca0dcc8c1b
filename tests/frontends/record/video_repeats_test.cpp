// Which H.264 streams a repeat frame can follow: the parameter sets of real
// x264 encoders, opened the way the recorder opens its own.

#if defined(QUORL_HAVE_FFMPEG)

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <optional>
#include <span>
#include <string>

#include "record/video_repeats.h"

namespace {

// The encoder's global headers with these x264 settings on top of the
// fastest preset; nullopt when this FFmpeg has no libx264.
std::optional<bool> RepeatsFollow(const std::string& x264_params) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return std::nullopt;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = 320;
  context->height = 200;
  context->time_base = AVRational{1796, 125875};
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  if (!x264_params.empty()) av_opt_set(context->priv_data, "x264-params", x264_params.c_str(), 0);
  std::optional<bool> follows;
  if (avcodec_open2(context, codec, nullptr) == 0) {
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
      {"cabac=1", false},
      {"weightp=1", false},
      {"interlaced=1", false},
  };
  for (const StreamCase& c : cases) {
    const std::optional<bool> follows = RepeatsFollow(c.x264_params);
    if (!follows) GTEST_SKIP() << "no libx264 in this FFmpeg";
    EXPECT_EQ(*follows, c.repeats_follow) << "x264-params " << c.x264_params;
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
