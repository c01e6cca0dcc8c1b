/*
 * Writes a file under a temporary name and gives it its real name only after a flush and a close.
 * Write and Seek share a position kept in the object, while WriteAt takes its own offset, and
 * Commit or Discard gives up the descriptor. Writing and committing leave their reason in error_,
 * but Create returns its own.
 */
#include "record/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace frontends {

std::string PartFile::Create(const std::string& path) {
  Discard();
  path_ = path;
  part_path_ = path + ".part";
  error_.clear();
  position_ = 0;
  size_ = 0;
  fd_ = ::open(part_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return "quorl: cannot create " + part_path_ + ": " + std::strerror(errno);
  return {};
}

bool PartFile::Fail(const char* what) {
  // This reads errno, so Fail has to run before any close or unlink that could overwrite it.
  error_ = std::string("quorl: cannot ") + what + " " + path_ + ": " + std::strerror(errno);
  return false;
}

bool PartFile::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("write");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A pwrite that returns 0 sets no errno, so one is supplied for the message.
      if (n == 0) errno = ENOSPC;
      return Fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  // Rewriting earlier bytes must not shrink the size: 44 bytes at offset 0 of a 1000-byte file
  // leave it at 1000.
  size_ = std::max(size_, offset + static_cast<std::int64_t>(bytes.size()));
  return true;
}

bool PartFile::Write(std::span<const std::uint8_t> bytes) {
  if (!WriteAt(position_, bytes)) return false;
  position_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

std::int64_t PartFile::Seek(std::int64_t offset, int whence) {
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target += position_;
  if (whence == SEEK_END) target += size_;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

bool PartFile::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("write");
  }
  const int fd = fd_;
  // Cleared before anything can fail, so that a later Discard cannot close the same descriptor
  // number twice.
  fd_ = -1;
  // A full disk can show up only when the last blocks are flushed.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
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
  // With the name cleared, the destructor's Discard has nothing to unlink.
  part_path_.clear();
  return true;
}

void PartFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!part_path_.empty()) {
    ::unlink(part_path_.c_str());
    part_path_.clear();
  }
}

}  // namespace frontends
