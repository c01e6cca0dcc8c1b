#pragma once
// Every file the program writes (dumps, screenshots, WAV, video) goes
// through here, so that it appears under its final name whole or not at
// all: the bytes go to NAME.part, which is flushed, closed and renamed to
// NAME once complete, and removed if it never is.

#include <cstdint>
#include <span>
#include <string>

namespace driver {

class OutputFile {
 public:
  // How the data reaches the disk before the rename; ::fsync unless a test
  // needs the disk to fail.
  using SyncFunction = int (*)(int fd);

  explicit OutputFile(SyncFunction sync = nullptr);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Creates (or empties) NAME.part; an empty string or the reason.
  std::string Create(const std::string& path);
  // Appends at the current position; false (and the reason in error()) on
  // failure. A short write counts as a failure.
  bool Write(std::span<const std::uint8_t> bytes);
  // Overwrites bytes at an offset without moving the current position.
  bool WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
  // Moves the current position (SEEK_SET, SEEK_CUR or SEEK_END); -1 on failure.
  std::int64_t Seek(std::int64_t offset, int whence);
  // Flushes and closes NAME.part and renames it to NAME; false and error()
  // on failure, and then nothing is left under either name.
  bool Commit();
  // Closes and removes NAME.part; does nothing once committed.
  void Discard();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // What failed, as "cannot write NAME: reason" (no program name).
  const std::string& error() const { return error_; }
  std::int64_t bytes_written() const { return size_; }

 private:
  bool Fail(const char* what);

  SyncFunction sync_ = nullptr;
  std::string path_;
  std::string part_path_;
  std::string error_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t descriptor_offset_ = 0;  // where a plain write() lands
};

// Writes a whole file through an OutputFile; an empty string or the reason.
std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace driver
