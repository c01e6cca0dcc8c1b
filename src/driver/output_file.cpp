/*
 * Writes a file under a temporary name and renames it once its data is flushed. Create opens the
 * temporary file, Write and WriteAt fill it, and Commit or Discard ends it. The object tracks
 * three offsets: where the next Write goes, how far the data reaches, and where the descriptor
 * itself stands.
 */
#include "driver/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace driver {

OutputFile::OutputFile(SyncFunction sync) : sync_(sync != nullptr ? sync : ::fsync) {}

std::string OutputFile::Create(const std::string& path) {
  Discard();
  path_ = path;
  part_path_ = path + ".part";
  error_.clear();
  position_ = 0;
  size_ = 0;
  descriptor_offset_ = 0;
  // Ctrl+C interrupts a blocked open (a FIFO, a slow mount) as it does a
  // write: the run ends at its next frame.
  do {
    fd_ = ::open(part_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    // With the name cleared, a later Discard does not remove a file that this object failed to
    // open.
    part_path_.clear();
    return "cannot create " + path + ".part: " + std::strerror(errno);
  }
  return {};
}

bool OutputFile::Fail(const char* what) {
  error_ = std::string("cannot ") + what + " " + path_ + ": " + std::strerror(errno);
  return false;
}

bool OutputFile::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("write");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    // Writing in order needs no seeking, so a pipe takes it too.
    const bool in_order = at == descriptor_offset_;
    const ssize_t n = in_order ? ::write(fd_, bytes.data() + done, bytes.size() - done)
                               : ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    // pwrite leaves the descriptor's own offset alone, so only write moves this count. After 100
    // bytes in order, a WriteAt at 4 uses pwrite, the count stays 100, and the next Write
    // continues there with write.
    if (n > 0 && in_order) descriptor_offset_ += n;
    if (n <= 0) {
      // A zero return sets no errno, so one is supplied for Fail to report.
      if (n == 0) errno = ENOSPC;
      return Fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  size_ = std::max(size_, offset + static_cast<std::int64_t>(bytes.size()));
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (!WriteAt(position_, bytes)) return false;
  position_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

std::int64_t OutputFile::Seek(std::int64_t offset, int whence) {
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target += position_;
  // The end is the furthest byte written so far. A target beyond it is accepted, and size_ grows
  // only when something is written there.
  if (whence == SEEK_END) target += size_;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

bool OutputFile::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("write");
  }
  const int fd = fd_;
  // Cleared first, so that no later call writes to or closes this descriptor again.
  fd_ = -1;
  // A full disk can show up only when the last blocks are flushed.
  if (sync_(fd) != 0 && errno != EINVAL && errno != EROFS) {
    // The message is built before close and unlink, which could overwrite errno.
    Fail("write");
    ::close(fd);
    ::unlink(part_path_.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    Fail("write");
    ::unlink(part_path_.c_str());
    return false;
  }
  if (::rename(part_path_.c_str(), path_.c_str()) != 0) {
    Fail("rename to");
    ::unlink(part_path_.c_str());
    return false;
  }
  part_path_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!part_path_.empty()) {
    ::unlink(part_path_.c_str());
    part_path_.clear();
  }
}

std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  OutputFile file;
  if (std::string error = file.Create(path); !error.empty()) return error;
  // When Write fails, the destructor of file removes the temporary file.
  if (!file.Write(bytes) || !file.Commit()) return file.error();
  return {};
}

}  // namespace driver
