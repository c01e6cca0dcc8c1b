#include "video_quality.h"

#ifdef QUORL_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace bench {

#ifdef QUORL_HAVE_FFMPEG

namespace {

// The frames of a file's first video stream, one at a time.
class Decoder {
 public:
  ~Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  bool Open(const std::filesystem::path& path, std::string& why_not) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0) {
      why_not = "cannot read " + path.filename().string();
      return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    codec_ = stream_ >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0) {
      why_not = "no video decoder for " + path.filename().string();
      return false;
    }
    codec_->thread_count = 0;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
      why_not = "cannot open the decoder for " + path.filename().string();
      return false;
    }
    return true;
  }

  // The next frame; null at the end of the stream or at an error.
  const AVFrame* Next() {
    for (;;) {
      const int e = avcodec_receive_frame(codec_, frame_);
      if (e == 0) return frame_;
      if (e != AVERROR(EAGAIN)) return nullptr;
      int read = 0;
      while ((read = av_read_frame(format_, packet_)) == 0 && packet_->stream_index != stream_) av_packet_unref(packet_);
      if (read < 0) {
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      const int sent = avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
      if (sent < 0) return nullptr;
    }
  }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
};

// Whether a frame shows what the one before did; `kept` holds the rows of
// its planes, `shape` the bytes and rows of each plane.
struct PlaneShape {
  int bytes = 0;
  int rows = 0;
};
bool SameAsBefore(const AVFrame& frame, std::span<const PlaneShape> shape, std::vector<std::uint8_t>& kept) {
  std::size_t total = 0;
  for (const PlaneShape& plane : shape) total += static_cast<std::size_t>(plane.bytes) * static_cast<std::size_t>(plane.rows);
  bool same = kept.size() == total;
  kept.resize(total);
  std::uint8_t* at = kept.data();
  for (std::size_t p = 0; p < shape.size(); ++p) {
    const auto bytes = static_cast<std::size_t>(shape[p].bytes);
    for (int y = 0; y < shape[p].rows; ++y, at += bytes) {
      const std::uint8_t* row = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
      if (same && std::memcmp(at, row, bytes) == 0) continue;
      same = false;
      std::memcpy(at, row, bytes);
    }
  }
  return same;
}

}  // namespace

std::optional<Fidelity> CompareWithLossless(const std::filesystem::path& lossy, const std::filesystem::path& lossless,
                                            std::string& why_not) {
  Decoder shown, exact;
  if (!shown.Open(lossy, why_not) || !exact.Open(lossless, why_not)) return std::nullopt;
  Fidelity fidelity{99, 0, 0};
  SwsContext* to_rgb = nullptr;
  std::vector<std::uint8_t> rgb, kept_shown, kept_exact;
  double last_db = 99;
  for (;;) {
    const AVFrame* a = shown.Next();
    const AVFrame* b = exact.Next();
    if (a == nullptr || b == nullptr) {
      if (a != b) why_not = "the recordings differ in length at frame " + std::to_string(fidelity.frames);
      break;
    }
    if (b->format != AV_PIX_FMT_PAL8 || a->format != AV_PIX_FMT_YUV420P || a->width % b->width != 0 ||
        a->height * b->width != b->height * a->width) {
      why_not = "the recordings are not 4:2:0 and a palette picture of the same shape";
      break;
    }
    const int scale = a->width / b->width;
    const PlaneShape shown_shape[] = {
        {a->width, a->height}, {(a->width + 1) / 2, (a->height + 1) / 2}, {(a->width + 1) / 2, (a->height + 1) / 2}};
    const PlaneShape exact_shape[] = {{b->width, b->height}, {1024, 1}};
    // Both copies are brought up to date, whatever the first one finds.
    const bool shown_repeats = SameAsBefore(*a, shown_shape, kept_shown);
    const bool repeat = SameAsBefore(*b, exact_shape, kept_exact) && shown_repeats;
    if (!repeat || fidelity.frames == 0) {
      to_rgb = sws_getCachedContext(to_rgb, a->width, a->height, static_cast<AVPixelFormat>(a->format), a->width,
                                    a->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
      rgb.resize(static_cast<std::size_t>(a->width) * static_cast<std::size_t>(a->height) * 3);
      std::uint8_t* planes[] = {rgb.data()};
      const int strides[] = {a->width * 3};
      sws_scale(to_rgb, a->data, a->linesize, 0, a->height, planes, strides);
      const auto* palette = reinterpret_cast<const std::uint32_t*>(b->data[1]);
      double squares = 0;
      for (int y = 0; y < a->height; ++y) {
        const std::uint8_t* indices = b->data[0] + static_cast<std::ptrdiff_t>(y / scale) * b->linesize[0];
        const std::uint8_t* pixel = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(a->width) * 3;
        for (int x = 0; x < a->width; ++x, pixel += 3) {
          const std::uint32_t colour = palette[indices[x / scale]];
          const int dr = pixel[0] - static_cast<int>((colour >> 16) & 0xFF);
          const int dg = pixel[1] - static_cast<int>((colour >> 8) & 0xFF);
          const int db = pixel[2] - static_cast<int>(colour & 0xFF);
          squares += dr * dr + dg * dg + db * db;
        }
      }
      const double mean = squares / (static_cast<double>(rgb.size()));
      last_db = mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
    }
    if (last_db < fidelity.floor_db) {
      fidelity.floor_db = last_db;
      fidelity.worst_frame = fidelity.frames;
    }
    ++fidelity.frames;
  }
  sws_freeContext(to_rgb);
  if (!why_not.empty()) return std::nullopt;
  return fidelity;
}

#else

std::optional<Fidelity> CompareWithLossless(const std::filesystem::path&, const std::filesystem::path&,
                                            std::string& why_not) {
  why_not = "this build has no FFmpeg";
  return std::nullopt;
}

#endif

}  // namespace bench
