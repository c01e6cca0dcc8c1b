/*
 * Records a picture and mono sound into a Matroska or MP4 file through FFmpeg, whose output
 * reaches the disk by callbacks over a host output file. Open must succeed before frames, samples
 * or chapters are given; Finish, KeepWhatFitted or Discard then ends the recording and drops the
 * FFmpeg state. Samples queue up to whole encoder frames, and their packets pass through
 * WriteEncoded to the interleaving muxer and on to WritePacket. The first file failure stays in
 * the shared FileIo, where Fail prefers it to FFmpeg's code and KeepWhatFitted requires it.
 */
#include "record/video_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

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

// FFmpeg hands over its buffer here and expects the byte count or a negative code. Only the first
// failure is stored, since later ones may merely follow from it. For Matroska the extent sees the
// bytes of failed writes too, through a call of their own.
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
  // A size query moves nothing, so it is answered before the extent is touched.
  if (whence & AVSEEK_SIZE) return io->file.bytes_written();
  // The extent takes bytes without an offset, as one run from the start of the file, so it must be
  // told before the position moves.
  io->extent.Lost();
  host::Result<std::int64_t> position = io->file.Seek(offset, whence & ~AVSEEK_FORCE);
  return position ? *position : AVERROR(EINVAL);
}

// Reading the file back, for the MP4's index moved to the front: a
// position of its own over the same file.
struct ReadBack {
  VideoOutput::FileIo* io = nullptr;
  std::int64_t position = 0;
};

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* back = static_cast<ReadBack*>(opaque);
  const host::Result<std::int64_t> n =
      back->io->file.ReadAt(back->position, std::span(buffer, static_cast<std::size_t>(size)));
  if (!n) {
    if (!back->io->failure) back->io->failure = n.error();
    return AVERROR(n.error().error_number != 0 ? n.error().error_number : EIO);
  }
  // FFmpeg wants its own end-of-file code from a read callback, not a count of 0.
  if (*n == 0) return AVERROR_EOF;
  back->position += *n;
  return static_cast<int>(*n);
}

std::int64_t SeekBack(void* opaque, std::int64_t offset, int whence) {
  auto* back = static_cast<ReadBack*>(opaque);
  const std::int64_t size = back->io->file.bytes_written();
  if (whence & AVSEEK_SIZE) return size;
  whence &= ~AVSEEK_FORCE;
  // The last case counts from the end: with 1,000 bytes written, an offset of -100 gives 900. The
  // move changes only this reader's position, so the muxer's writing goes on where it was.
  const std::int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? back->position + offset : size + offset;
  if (target < 0) return -1;
  back->position = target;
  return target;
}

// The muxer asks for the file it is writing, to read: no other name is
// opened.
int OpenBack(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  auto* io = static_cast<VideoOutput::FileIo*>(format->opaque);
  // Only plain reading is granted; any other flags are refused, so the muxer cannot open a second
  // way to write.
  if (flags != AVIO_FLAG_READ || io == nullptr) return AVERROR(EPERM);
  auto* back = new ReadBack{io, 0};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  *pb = buffer == nullptr ? nullptr : avio_alloc_context(buffer, kIoBufferBytes, 0, back, ReadPacket, nullptr, SeekBack);
  // Either allocation may have failed. Nothing has taken ownership yet, so both pieces are
  // released here; av_free accepts null.
  if (*pb == nullptr) {
    av_free(buffer);
    delete back;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int CloseBack(AVFormatContext*, AVIOContext* pb) {
  if (pb == nullptr) return 0;
  // Undoes OpenBack: the reader, the buffer and the context are three separate allocations. The
  // buffer is taken from the context, as FFmpeg may have replaced the one first given. The output
  // file itself stays open.
  delete static_cast<ReadBack*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}

void SetTag(AVDictionary** tags, const char* key, const std::string& value) {
  if (!value.empty()) av_dict_set(tags, key, value.c_str(), 0);
}

}  // namespace

VideoOutput::VideoOutput() = default;
// Defined here, where Codecs is a complete type, as unique_ptr needs to delete it. The member av_
// is declared after io_ and so goes first, while the file its context points to still exists.
VideoOutput::~VideoOutput() = default;

// Puts the line for error() together and returns false, so that a caller can fail in one
// statement. An av_error of 0 means that FFmpeg gave no reason to add.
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

std::string VideoOutput::Open(const std::string& path, const VideoSettings& settings) {
  // Failures come back as codes and are told in one line of our own.
  av_log_set_level(AV_LOG_FATAL);
  io_.failure.reset();
  io_.matroska = settings.container == VideoContainer::Matroska;
  io_.extent = MatroskaExtent();
  if (host::Status created = io_.file.Create(path); !created) return created.error().Printed();
  av_ = std::make_unique<Codecs>();
  Codecs& av = *av_;
  av.size = settings.size;
  const VideoContainer container = settings.container;
  const bool lossless = container == VideoContainer::Matroska;
  if (avformat_alloc_output_context2(&av.format, nullptr, lossless ? "matroska" : "mp4", nullptr) < 0) {
    Fail("no muxer", 0);
    return error_;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  // The context keeps the address of io_, so this object must stay where it is while av_ lives.
  // Once made, the context owns the buffer and the Codecs destructor frees both; until then the
  // buffer is freed by hand below.
  av.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &io_, nullptr, WritePacket, SeekPacket);
  if (buffer == nullptr || av.io == nullptr) {
    if (av.io == nullptr) av_free(buffer);
    Fail("out of memory", 0);
    return error_;
  }
  av.format->pb = av.io;
  av.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // OpenBack finds the file through this pointer when the muxer reopens its output to move the
  // index.
  av.format->opaque = &io_;
  av.format->io_open = OpenBack;
  av.format->io_close2 = CloseBack;
  // One tick is one frame, so a frame's number is its pts: 1/60 s for 60 fps, or the length of a
  // retrace when fps is 0.
  av.video_time_base = settings.fps != 0 ? AVRational{1, settings.fps}
                                         : AVRational{platform::kFrameRateDen, platform::kFrameRateNum};
  av_reduce(&av.video_time_base.num, &av.video_time_base.den, av.video_time_base.num, av.video_time_base.den,
            INT32_MAX);
  if (!OpenPictures(container, settings.size)) return error_;

  const AVCodec* audio_codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (audio_codec == nullptr) {
    Fail(std::string("this FFmpeg has no ") + (lossless ? "FLAC" : "AAC") + " encoder", 0);
    return error_;
  }
  av.audio = avcodec_alloc_context3(audio_codec);
  AVCodecContext& a = *av.audio;
  a.sample_rate = kSampleRateHz;
  av_channel_layout_default(&a.ch_layout, 1);
  // FLAC takes the 16-bit samples as they are and AAC takes floats; SendAudioFrame converts
  // according to this choice.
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
  // Copied only after the encoder is open, since opening it fills in the extradata that the
  // container's header needs.
  avcodec_parameters_from_context(av.audio_stream->codecpar, &a);
  av.audio_stream->time_base = a.time_base;
  SetTag(&av.format->metadata, "title", settings.title);
  SetTag(&av.format->metadata, "artist", settings.author);
  // The MP4's index is written last and then moved to the front, so that a
  // page plays the file while it downloads.
  AVDictionary* options = nullptr;
  if (!lossless) av_dict_set(&options, "movflags", "+faststart", 0);
  const int initialised = avformat_init_output(av.format, &options);
  av_dict_free(&options);
  if (initialised < 0) {
    Fail("cannot write the header", initialised);
    return error_;
  }
  // After the muxer has named itself: the program that made the file.
  SetTag(&av.format->metadata, "encoder", settings.encoder);
  SetTag(&av.format->metadata, "encoding_tool", settings.encoder);
  if (int e = avformat_write_header(av.format, nullptr); e < 0) {
    Fail("cannot write the header", e);
    return error_;
  }
  return {};
}

bool VideoOutput::WriteEncoded(AVPacket& packet, AVRational time_base, const AVStream& stream) {
  // The muxer may have changed the stream's time base when it wrote the header, so times are
  // converted for each packet: sample 4,608 at 1/48,000 s becomes 96 where the stream counts
  // milliseconds.
  av_packet_rescale_ts(&packet, time_base, stream.time_base);
  packet.stream_index = stream.index;
  if (int w = av_interleaved_write_frame(av_->format, &packet); w < 0) return Fail("write failed", w);
  return true;
}

bool VideoOutput::WriteFrame(const std::uint8_t* indices, const std::uint8_t* dac, bool pixels_changed,
                             bool dac_changed, std::int64_t pts) {
  // One past this frame, which is where AddChapters ends the last chapter.
  av_->next_video_pts = pts + 1;
  if (av_->zmbv) return WriteZmbvFrame(indices, dac, pixels_changed, pts);
  // H.264 pictures have the colours worked into their pixels, so a new palette alone calls for a
  // new picture. ZMBV is handed the palette with every frame and needs no such flag.
  return WriteH264Frame(indices, dac, pixels_changed || dac_changed, pts);
}

bool VideoOutput::DrainSound() {
  Codecs& av = *av_;
  for (;;) {
    const int e = avcodec_receive_packet(av.audio, av.packet);
    // EAGAIN means the encoder wants more input, and EOF that it is empty after the flush in
    // Finish; neither is a failure.
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return Fail("encoding failed", e);
    // A packet lasts no longer than the samples it holds: the last one,
    // shorter than the encoder's frames, does not stretch the sound past
    // the picture.
    AVPacket& packet = *av.packet;
    // With 4,296 samples sent, a packet at 4,096 that claims 1,024 is cut to 200. One that starts
    // past the last sample gets 0.
    if (packet.pts != AV_NOPTS_VALUE && (packet.duration <= 0 || packet.pts + packet.duration > av.samples_sent)) {
      packet.duration = std::max<std::int64_t>(av.samples_sent - packet.pts, 0);
    }
    if (!WriteEncoded(packet, av.audio->time_base, *av.audio_stream)) return false;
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
  // Each frame gets a fresh buffer, because the encoder may still hold a reference to the one
  // before.
  if (int e = av_frame_get_buffer(&sound, 0); e < 0) return Fail("out of memory", e);
  if (sound.format == AV_SAMPLE_FMT_S16) {
    std::copy(samples.begin(), samples.end(), reinterpret_cast<std::int16_t*>(sound.data[0]));
  } else {
    auto* out = reinterpret_cast<float*>(sound.data[0]);
    // Maps the 16-bit range to -1.0 up to just below 1.0: -32,768 gives -1.0 and 16,384 gives 0.5.
    // The sound is mono, so the first plane is the only one.
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>(samples[i]) / 32768.0f;
  }
  sound.pts = av.audio_pts;
  av.audio_pts += sound.nb_samples;
  // Set before the drain, which trims packets against it.
  av.samples_sent = av.audio_pts;
  if (int e = avcodec_send_frame(av.audio, &sound); e < 0) return Fail("encoding failed", e);
  return DrainSound();
}

bool VideoOutput::WriteSamples(std::span<const std::int16_t> samples) {
  Codecs& av = *av_;
  av.queued_samples.insert(av.queued_samples.end(), samples.begin(), samples.end());
  const auto frame_size = static_cast<std::size_t>(av.audio->frame_size);
  std::size_t done = 0;
  // With frames of 1,024, a queue of 2,500 sends two and leaves 452 for the next call or for
  // Finish. The sent part is erased once, after the loop, so the rest moves only once.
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
    const auto real = static_cast<std::int64_t>(av.queued_samples.size());
    if (!(av.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      av.queued_samples.resize(static_cast<std::size_t>(av.audio->frame_size), 0);
    }
    // The pts has now advanced by the padding too, so the count is put right for the drain below:
    // 200 real samples in a padded frame of 1,024 that ends at 3,072 leave 2,248.
    if (!SendAudioFrame(av.queued_samples)) return false;
    // Padding is not sound.
    av.samples_sent = av.audio_pts - static_cast<std::int64_t>(av.queued_samples.size()) + real;
    av.queued_samples.clear();
  }
  // A null frame tells the encoder that no more input comes, so that it gives up the packets it
  // still holds.
  if (int e = avcodec_send_frame(av.audio, nullptr); e < 0) return Fail("encoding failed", e);
  if (!DrainSound()) return false;
  if (av.h264 != nullptr) {
    if (int e = avcodec_send_frame(av.h264, nullptr); e < 0) return Fail("encoding failed", e);
    if (!DrainPictures()) return false;
  }
  AddChapters();
  if (int e = av_write_trailer(av.format); e < 0) return Fail("cannot write the trailer", e);
  // Bytes may still sit in the context's buffer, and a failed write shows in its error field, so
  // the check comes after the flush and before the commit.
  avio_flush(av.io);
  if (av.io->error < 0) return Fail("write failed", av.io->error);
  // FFmpeg lets go of the file before it is committed. From here on av_ is null, so no more frames
  // or samples can be given.
  av_.reset();
  if (host::Status committed = io_.file.Commit(ending);
      !committed) {
    io_.failure = committed.error();
    return Fail("", 0);
  }
  return true;
}

void VideoOutput::MarkChapter(std::int64_t pts, const std::string& title) {
  auto& chapters = av_->chapters;
  // A part that showed no frame gives way to the one after it.
  if (!chapters.empty() && chapters.back().start >= pts) chapters.pop_back();
  // The same title going on is one chapter. With A at 0 and B at 100, marking A at 100 drops B and
  // then lets the first A run on.
  if (!chapters.empty() && chapters.back().title == title) return;
  chapters.push_back({pts, title});
}

// The chapters go in with the trailer (both containers take them there),
// each ending where the next begins and the last with the picture.
void VideoOutput::AddChapters() {
  Codecs& av = *av_;
  for (std::size_t i = 0; i < av.chapters.size(); ++i) {
    const std::int64_t end = i + 1 < av.chapters.size() ? av.chapters[i + 1].start : av.next_video_pts;
    // A chapter marked after the last frame would be empty and is left out; the ids of the others
    // keep their place in the list.
    if (end <= av.chapters[i].start) continue;
    // Allocated with FFmpeg's allocator because the format context frees its chapters itself.
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (chapter == nullptr) return;
    chapter->id = static_cast<std::int64_t>(i) + 1;
    chapter->time_base = av.video_time_base;
    chapter->start = av.chapters[i].start;
    chapter->end = end;
    av_dict_set(&chapter->metadata, "title", av.chapters[i].title.c_str(), 0);
    // FFmpeg's array helper counts in an int while the context's field is unsigned, so the count
    // goes through a copy.
    int count = static_cast<int>(av.format->nb_chapters);
    av_dynarray_add(&av.format->chapters, &count, chapter);
    if (av.format->chapters == nullptr) {
      // The array and what it held are gone: no chapters rather than none freed.
      av_dict_free(&chapter->metadata);
      av_free(chapter);
      av.format->nb_chapters = 0;
      return;
    }
    av.format->nb_chapters = static_cast<unsigned>(count);
  }
}

std::optional<double> VideoOutput::KeepWhatFitted() {
  const std::int64_t whole = io_.extent.whole_bytes();
  // Clusters that hold no time at all are no recording to keep.
  if (!io_.matroska || !io_.failure || whole <= 0 || io_.extent.whole_until_ms() <= 0) return std::nullopt;
  // Drops the muxer without a trailer, so nothing more is written before the file is cut back to
  // its last whole byte. If the cut or the commit fails the caller gets nullopt, and av_ is gone
  // all the same.
  av_.reset();
  host::Status kept = io_.file.Truncate(whole);
  if (kept) kept = io_.file.Commit(host::Ending::CutShort);
  if (!kept) return std::nullopt;
  return static_cast<double>(io_.extent.whole_until_ms()) / 1000.0;
}

void VideoOutput::Discard() {
  // FFmpeg's state goes first, as it points into io_. This also works after a failed Open or
  // KeepWhatFitted, when av_ may already be null.
  av_.reset();
  io_.file.Discard();
}

}  // namespace frontends
