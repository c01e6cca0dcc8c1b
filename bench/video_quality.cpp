/*
 * Measures how far a lossy recording strays from a lossless one of the same run. Two decoders
 * advance in step, one frame each; the palette picture is enlarged and converted to 4:2:0, and the
 * squared differences become a PSNR for that frame. Copies of the previous pictures let repeated
 * frames reuse the last result instead of being measured again. The lowest values over the
 * recording are returned, or nothing and a reason. Without FFmpeg the comparison only gives that
 * reason.
 */
#include "video_quality.h"

#ifdef QUORL_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

#include <algorithm>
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
  // FFmpeg's free functions accept null pointers, so this also cleans up after an Open that failed
  // halfway.
  ~Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // Call once, before Next. On failure it sets why_not and leaves what was already allocated to
  // the destructor.
  bool Open(const std::filesystem::path& path, std::string& why_not) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0) {
      why_not = "cannot read " + path.filename().string();
      return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // Without a video stream codec_ stays null, and the check below then stops before it uses the
    // negative index.
    codec_ = stream_ >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0) {
      why_not = "no video decoder for " + path.filename().string();
      return false;
    }
    // Zero lets FFmpeg choose the number of threads; it has to be set before the codec is opened.
    codec_->thread_count = 0;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
      why_not = "cannot open the decoder for " + path.filename().string();
      return false;
    }
    return true;
  }

  // The next frame; null at the end of the stream or at an error.
  const AVFrame* Next() {
    // Asks the decoder for a frame first and feeds it a packet only when it wants more input,
    // since one packet need not yield exactly one frame. The frame returned belongs to the decoder
    // and is overwritten by the next call.
    for (;;) {
      const int e = avcodec_receive_frame(codec_, frame_);
      if (e == 0) return frame_;
      if (e != AVERROR(EAGAIN)) return nullptr;
      int read = 0;
      while ((read = av_read_frame(format_, packet_)) == 0 && packet_->stream_index != stream_) av_packet_unref(packet_);
      if (read < 0) {
        // A null packet starts draining: frames still buffered in the decoder come out before it
        // reports the end. A read error takes the same path as the end of the file.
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
  // The visible bytes of a row, without the padding that linesize may include.
  int bytes = 0;
  int rows = 0;
};
// Returns whether the frame matches the copy, and leaves the copy equal to the frame either way.
bool SameAsBefore(const AVFrame& frame, std::span<const PlaneShape> shape, std::vector<std::uint8_t>& kept) {
  std::size_t total = 0;
  for (const PlaneShape& plane : shape) total += static_cast<std::size_t>(plane.bytes) * static_cast<std::size_t>(plane.rows);
  // On the first call the copy is empty, so the frame counts as changed.
  bool same = kept.size() == total;
  kept.resize(total);
  std::uint8_t* at = kept.data();
  for (std::size_t p = 0; p < shape.size(); ++p) {
    const auto bytes = static_cast<std::size_t>(shape[p].bytes);
    for (int y = 0; y < shape[p].rows; ++y, at += bytes) {
      const std::uint8_t* row = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
      // Rows before the first difference already match the copy; from there on each row is copied
      // without comparing.
      if (same && std::memcmp(at, row, bytes) == 0) continue;
      same = false;
      std::memcpy(at, row, bytes);
    }
  }
  return same;
}

// 10 log10(255^2 / mean), 99 for no error at all.
double Decibels(double mean_square) { return mean_square == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean_square); }

int Clamp8(double value) {
  const long rounded = std::lround(value);
  return rounded < 0 ? 0 : rounded > 255 ? 255 : static_cast<int>(rounded);
}

// Mean of the squared differences over the visible samples; differences of 3 and 1 over two
// samples give (9 + 1) / 2 = 5. Each picture has its own stride, as their padding may differ.
double MeanSquare(const std::uint8_t* a, int a_stride, const std::uint8_t* b, int b_stride, int width, int height) {
  double squares = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row_a = a + static_cast<std::ptrdiff_t>(y) * a_stride;
    const std::uint8_t* row_b = b + static_cast<std::ptrdiff_t>(y) * b_stride;
    for (int x = 0; x < width; ++x) {
      const int d = row_a[x] - row_b[x];
      squares += d * d;
    }
  }
  return squares / (static_cast<double>(width) * height);
}

// The decoded picture turned back into R, G, B with the exact BT.601
// inverse, each pixel taking the chroma sample that covers it, against the
// palette's colours.
double RgbMeanSquare(const AVFrame& shown, const AVFrame& exact, int across, int down) {
  // In PAL8 the second plane is the palette: 32-bit entries with red in bits 16 to 23, green in 8
  // to 15 and blue in 0 to 7.
  const auto* palette = reinterpret_cast<const std::uint32_t*>(exact.data[1]);
  double squares = 0;
  for (int y = 0; y < shown.height; ++y) {
    // Integer division leads back to the source pixel: with down = 6, row 13 of the enlarged
    // picture shows row 2.
    const std::uint8_t* indices = exact.data[0] + static_cast<std::ptrdiff_t>(y / down) * exact.linesize[0];
    const std::uint8_t* luma = shown.data[0] + static_cast<std::ptrdiff_t>(y) * shown.linesize[0];
    const std::uint8_t* cb = shown.data[1] + static_cast<std::ptrdiff_t>(y / 2) * shown.linesize[1];
    const std::uint8_t* cr = shown.data[2] + static_cast<std::ptrdiff_t>(y / 2) * shown.linesize[2];
    for (int x = 0; x < shown.width; ++x) {
      // Undoes the limited range: luma 16 becomes 0 and 235 becomes 255, while chroma is centred
      // on 128.
      const double l = (luma[x] - 16) * (255.0 / 219.0);
      const double u = (cb[x / 2] - 128) * (255.0 / 224.0);
      const double v = (cr[x / 2] - 128) * (255.0 / 224.0);
      const std::uint32_t colour = palette[indices[x / across]];
      const int dr = Clamp8(l + 1.402 * v) - static_cast<int>((colour >> 16) & 0xFF);
      const int dg = Clamp8(l - 0.344136 * u - 0.714136 * v) - static_cast<int>((colour >> 8) & 0xFF);
      const int db = Clamp8(l + 1.772 * u) - static_cast<int>(colour & 0xFF);
      squares += dr * dr + dg * dg + db * db;
    }
  }
  return squares / (3.0 * shown.width * shown.height);
}

}  // namespace

// The caller must pass why_not empty, because any text in it at the end counts as failure.
std::optional<Fidelity> CompareWithLossless(const std::filesystem::path& lossy, const std::filesystem::path& lossless,
                                            std::string& why_not) {
  Decoder shown, exact;
  if (!shown.Open(lossy, why_not) || !exact.Open(lossless, why_not)) return std::nullopt;
  Fidelity fidelity;
  SwsContext* to_yuv = nullptr;
  AVFrame* reference = av_frame_alloc();
  std::vector<std::uint8_t> kept_shown, kept_exact;
  double last_db = 99, last_rgb_db = 99;
  for (;;) {
    const AVFrame* a = shown.Next();
    const AVFrame* b = exact.Next();
    if (a == nullptr || b == nullptr) {
      // Both null means the two ended together; only one null means that one recording stopped
      // earlier.
      if (a != b) why_not = "the recordings differ in length at frame " + std::to_string(fidelity.frames);
      break;
    }
    // Whole multiples make the divisions by across and down exact, and even sizes give each chroma
    // sample a full 2 x 2 block. For example, 1600 x 1200 over 320 x 200 gives 5 and 6.
    if (b->format != AV_PIX_FMT_PAL8 || a->format != AV_PIX_FMT_YUV420P || a->width % b->width != 0 ||
        a->height % b->height != 0 || a->width % 2 != 0 || a->height % 2 != 0) {
      why_not = "the recordings are not 4:2:0 and a palette picture enlarged by whole pixels";
      break;
    }
    const int across = a->width / b->width;
    const int down = a->height / b->height;
    const PlaneShape shown_shape[] = {{a->width, a->height}, {a->width / 2, a->height / 2}, {a->width / 2, a->height / 2}};
    // The second plane is the palette, 256 entries of 4 bytes, so a colour change with unchanged
    // indices still counts as a new picture.
    const PlaneShape exact_shape[] = {{b->width, b->height}, {1024, 1}};
    // Both copies are brought up to date, whatever the first one finds.
    const bool shown_repeats = SameAsBefore(*a, shown_shape, kept_shown);
    const bool repeat = SameAsBefore(*b, exact_shape, kept_exact) && shown_repeats;
    // When neither picture changed, last_db and last_rgb_db still hold for this frame.
    if (!repeat || fidelity.frames == 0) {
      // The lossless picture enlarged by whole pixels and converted to
      // 4:2:0 by FFmpeg's own scaler, as `-vf scale=...:flags=neighbor`
      // and the psnr filter do.
      to_yuv = sws_getCachedContext(to_yuv, b->width, b->height, AV_PIX_FMT_PAL8, a->width, a->height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
      // Unreferencing resets the frame's fields, so format and size are set again before the
      // buffer is requested.
      if (reference->width != a->width || reference->height != a->height) {
        av_frame_unref(reference);
        reference->format = AV_PIX_FMT_YUV420P;
        reference->width = a->width;
        reference->height = a->height;
        if (av_frame_get_buffer(reference, 0) < 0) {
          why_not = "out of memory";
          break;
        }
      }
      if (to_yuv == nullptr ||
          sws_scale(to_yuv, b->data, b->linesize, 0, b->height, reference->data, reference->linesize) != a->height) {
        why_not = "cannot convert the lossless picture to 4:2:0";
        break;
      }
      // The planes are pooled before the logarithm: mean squares of 6, 3 and 3 give 4 + 0.5 + 0.5
      // = 5, about 41.1 dB.
      double weighted = 0;
      for (int p = 0; p < 3; ++p) {
        // Cb and Cr each have a quarter of the samples of Y'.
        const double weight = p == 0 ? 4.0 / 6.0 : 1.0 / 6.0;
        weighted += weight * MeanSquare(a->data[p], a->linesize[p], reference->data[p], reference->linesize[p],
                                        shown_shape[p].bytes, shown_shape[p].rows);
      }
      last_db = Decibels(weighted);
      last_rgb_db = Decibels(RgbMeanSquare(*a, *b, across, down));
    }
    // The strict comparison keeps the earliest of equally bad frames.
    if (last_db < fidelity.floor_db) {
      fidelity.floor_db = last_db;
      fidelity.worst_frame = fidelity.frames;
    }
    // This floor is tracked separately, so it may come from a different frame than worst_frame.
    fidelity.rgb_floor_db = std::min(fidelity.rgb_floor_db, last_rgb_db);
    ++fidelity.frames;
  }
  // Every way out of the loop is a break, so the scaler and the reference frame are released here
  // on failure too.
  sws_freeContext(to_yuv);
  av_frame_free(&reference);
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
