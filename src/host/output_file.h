#pragma once
// Every file the program writes (dumps, screenshots, WAV, video) goes
// through here, so that it appears under its final name whole or not at
// all, and never at another run's expense:
// - the final name is claimed for the run: a second run writing the same
//   name is refused, and a name that stands for something other than a
//   regular file (a directory, a FIFO, a device, a socket) is refused;
// - the bytes go to a temporary file of the run's own, created exclusively
//   (NAME.part where that is free and short enough, else a short hidden
//   name beside it), so nothing that already stands anywhere is truncated
//   or followed;
// - a complete file is flushed, closed and renamed to NAME; a file cut
//   short never replaces an earlier file at NAME but takes a name of its
//   own; a file never finished is removed.

#include <cstdint>
#include <span>
#include <string>

namespace host {

class OutputFile {
 public:
  // How the data reaches the disk before the rename; ::fsync unless a test
  // needs the disk to fail.
  using SyncFunction = int (*)(int fd);

  explicit OutputFile(SyncFunction sync = nullptr);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Claims NAME and creates the temporary file; an empty string or the
  // reason ("... is being written by another run", "... is a directory").
  // `claim` false: no claim (dumps and screenshots, whose every file is
  // written whole at once).
  std::string Create(const std::string& path, bool claim = true);
  // Appends at the current position; false (and the reason in error()) on
  // failure. A short write counts as a failure.
  bool Write(std::span<const std::uint8_t> bytes);
  // Overwrites bytes at an offset without moving the current position.
  bool WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
  // Moves the current position (SEEK_SET, SEEK_CUR or SEEK_END); -1 on failure.
  std::int64_t Seek(std::int64_t offset, int whence);
  // Cuts the file to `bytes` (after a failed write, so that what it holds
  // is what was written whole).
  bool Truncate(std::int64_t bytes);
  // Flushes and closes the file and gives it its name: NAME when complete,
  // or when nothing stood at NAME; else a name of its own beside NAME
  // (NAME.partial.EXT). False and error() on failure, and then nothing of
  // the file is left.
  bool Commit(bool complete = true);
  // Commits under NAME only if nothing stands there yet; false with
  // exists() true if something does (the next free numbered name is then
  // the caller's to try). Nothing of the file is left on failure.
  bool CommitNew();
  // Closes and removes the temporary file; does nothing once committed.
  void Discard();

  bool is_open() const { return fd_ >= 0; }
  // NAME, as asked for.
  const std::string& path() const { return path_; }
  // Where the committed file is: NAME, or the partial's own name.
  const std::string& committed_path() const { return committed_path_; }
  // After Commit(false): an earlier file at NAME was left as it was.
  bool kept_earlier() const { return kept_earlier_; }
  bool exists() const { return exists_; }
  // What failed, as "cannot write NAME: reason" (no program name).
  const std::string& error() const { return error_; }
  std::int64_t bytes_written() const { return size_; }

 private:
  bool Fail(const char* what);
  bool Flush();
  bool Place(const std::string& name, bool replace);

  SyncFunction sync_ = nullptr;
  std::string path_;
  std::string part_path_;
  std::string committed_path_;
  std::string error_;
  int fd_ = -1;
  int claim_fd_ = -1;
  bool kept_earlier_ = false;
  bool exists_ = false;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t descriptor_offset_ = 0;  // where a plain write() lands
};

// Refuses, before a run, a NAME that stands for something other than a
// regular file; an empty string or the reason.
std::string CheckOutputName(const std::string& path);

// True when the two names stand for one file: by device and inode where it
// exists (a hard link, a symlink, another spelling), else by directory and
// name.
bool SameFile(const std::string& a, const std::string& b);

// Writes a whole file through an OutputFile; an empty string or the reason.
std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace host
