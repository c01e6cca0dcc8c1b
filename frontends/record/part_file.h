#pragma once
// A file that appears under its final name whole or not at all: everything
// goes to NAME.part, which is renamed to NAME once it is complete and is
// removed if it never is.

#include <cstdint>
#include <span>
#include <string>

namespace frontends {

class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { Discard(); }

  // Creates (or empties) NAME.part; an empty string or the error line.
  std::string Create(const std::string& path);
  // Appends at the current position; false (and the reason in error()) on
  // failure. A short write counts as a failure.
  bool Write(std::span<const std::uint8_t> bytes);
  // Overwrites bytes at an offset without moving the current position.
  bool WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
  // Moves the current position (SEEK_SET, SEEK_CUR or SEEK_END); -1 on failure.
  std::int64_t Seek(std::int64_t offset, int whence);
  // Closes NAME.part and renames it to NAME; false and error() on failure,
  // and then nothing is left under either name.
  bool Commit();
  // Closes and removes NAME.part; does nothing once committed.
  void Discard();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  std::int64_t bytes_written() const { return size_; }

 private:
  bool Fail(const char* what);

  std::string path_;
  std::string part_path_;
  std::string error_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

}  // namespace frontends
