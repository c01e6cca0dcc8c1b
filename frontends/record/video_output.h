#pragma once
// The container and the two encoders behind a video recording, written
// through a host::OutputFile. Only video_*.cpp see FFmpeg; this header does not.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/output_file.h"
#include "record/matroska_extent.h"
#include "record/picture.h"
#include "record/video_recorder.h"

struct AVPacket;
struct AVRational;
struct AVStream;

namespace frontends {

class VideoOutput {
 public:
  VideoOutput();
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // Creates FILE.part, the streams and the header; an empty string or the
  // error line.
  std::string Open(const std::string& path, const VideoSettings& settings);
  // Encodes the next frame of the picture, pts counting frames from 0, with
  // what changed since the frame before (both, for the first frame). An
  // unchanged picture is not converted again; in H.264 it is written as a
  // repeat of the frame before.
  bool WriteFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool pixels_changed, bool dac_changed,
                  std::int64_t pts);
  // A chapter begins at this frame; a chapter that would hold no frame
  // gives way to it.
  void MarkChapter(std::int64_t pts, const std::string& title);
  // Queues samples; whole encoder frames go out at once.
  bool WriteSamples(std::span<const std::int16_t> samples);
  // Drains the encoders, writes the trailer and commits the file, complete
  // or cut short (host::OutputFile::Commit).
  bool Finish(host::Ending ending);
  // After a failed write to a .mkv (a full disk, a file-size limit): keeps
  // the clusters that were written whole, as a valid file cut short, and
  // gives the seconds they hold; nullopt when nothing can be kept (an MP4,
  // whose index comes last, or not even the tracks were written).
  std::optional<double> KeepWhatFitted();
  // Leaves no file.
  void Discard();

  // One line naming what failed.
  const std::string& error() const { return error_; }
  const std::string& path() const { return io_.file.path(); }
  const host::OutputFile& file() const { return io_.file; }

  // What the muxer writes through, and the first failure of the file.
  struct FileIo {
    host::OutputFile file;
    std::optional<host::Failure> failure;
    bool matroska = false;
    MatroskaExtent extent;  // of a .mkv, what is whole so far
  };

 private:
  struct Codecs;
  bool Fail(const std::string& what, int av_error);
  // The picture's encoder and stream (video_pictures.cpp).
  bool OpenPictures(VideoContainer container, RecordSize size);
  void AddChapters();
  bool WriteZmbvFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool pixels_changed, std::int64_t pts);
  bool WriteH264Frame(const std::uint8_t* indices, const std::uint8_t* dac, bool changed, std::int64_t pts);
  bool DrainPictures();
  bool WriteRenumbered();
  bool WriteVideoBytes(std::span<const std::uint8_t> bytes, std::int64_t pts, bool key);
  // The sound (video_output.cpp).
  bool SendAudioFrame(std::span<const std::int16_t> samples);
  bool DrainSound();
  bool WriteEncoded(AVPacket& packet, AVRational time_base, const AVStream& stream);

  FileIo io_;
  std::unique_ptr<Codecs> av_;
  std::string error_;
};

}  // namespace frontends
