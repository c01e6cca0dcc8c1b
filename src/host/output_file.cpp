#include "host/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

namespace host {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return hash;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The claim is an abstract socket named after the directory's identity and
// the file's name: binding it fails while another process holds it, and the
// kernel lets it go when the process ends, however it ends.
int Claim(const std::string& path, std::string& error) {
  struct stat directory {};
  if (::stat(DirectoryOf(path).c_str(), &directory) != 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;  // no claim to be had: write unclaimed
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "quorl-output:%llx:%llx:%llx",
                                   static_cast<unsigned long long>(directory.st_dev),
                                   static_cast<unsigned long long>(directory.st_ino),
                                   static_cast<unsigned long long>(Fnv1a(BaseOf(path))));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    const int bind_error = errno;
    ::close(fd);
    if (bind_error == EADDRINUSE) {
      error = path + " is being written by another run";
      return -2;
    }
    return -1;
  }
  return fd;
}

// NAME.partial.EXT, then NAME.partial-2.EXT, ...
std::string PartialName(const std::string& path, int number) {
  const std::string base = BaseOf(path);
  const std::size_t dot = base.rfind('.');
  const std::size_t cut = path.size() - base.size() + (dot == std::string::npos || dot == 0 ? base.size() : dot);
  const std::string suffix = number == 1 ? ".partial" : ".partial-" + std::to_string(number);
  return path.substr(0, cut) + suffix + path.substr(cut);
}

}  // namespace

std::string CheckOutputName(const std::string& path) {
  if (path.empty()) return "the file name is empty";
  if (path.back() == '/') return "'" + path + "' is a directory";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return "'" + path + "' is " + KindOf(info.st_mode);
  }
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool a_exists = ::stat(a.c_str(), &first) == 0;
  const bool b_exists = ::stat(b.c_str(), &second) == 0;
  if (a_exists != b_exists) return false;
  if (a_exists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (BaseOf(a) != BaseOf(b)) return false;
  return ::stat(DirectoryOf(a).c_str(), &first) == 0 && ::stat(DirectoryOf(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OutputFile::OutputFile(SyncFunction sync) : sync_(sync != nullptr ? sync : ::fsync) {}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Create(const std::string& path, bool claim) {
  Discard();
  path_ = path;
  committed_path_.clear();
  error_.clear();
  kept_earlier_ = false;
  exists_ = false;
  position_ = 0;
  size_ = 0;
  descriptor_offset_ = 0;
  if (std::string refused = CheckOutputName(path); !refused.empty()) return "cannot write " + refused;
  if (claim) {
    std::string claim_error;
    claim_fd_ = Claim(path, claim_error);
    if (!claim_error.empty()) return claim_error;
  }
  // Exclusive creation never truncates or follows what already stands at a
  // name, and never waits on a FIFO. NAME.part shows what is being written;
  // where it is taken or would make too long a name, a name of our own.
  const std::string directory = DirectoryOf(path);
  const bool part_fits = BaseOf(path).size() + 5 <= NAME_MAX;
  for (int attempt = part_fits ? 0 : 1; attempt <= 100; ++attempt) {
    part_path_ = attempt == 0 ? path + ".part"
                              : directory + "/.quorl-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
                                    ".part";
    do {
      fd_ = ::open(part_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) return {};
    if (errno != EEXIST && errno != ENAMETOOLONG) break;
  }
  const std::string reason = std::strerror(errno);
  part_path_.clear();
  Discard();
  return "cannot create " + path + ": " + reason;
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
    if (n > 0 && in_order) descriptor_offset_ += n;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      // A write past the file-size limit is refused like one to a full disk.
      if (errno == EFBIG) errno = ENOSPC;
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
  if (whence == SEEK_END) target += size_;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

bool OutputFile::Truncate(std::int64_t bytes) {
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return false;
  size_ = bytes;
  return true;
}

bool OutputFile::Flush() {
  if (fd_ < 0) {
    errno = EBADF;
    Fail("write");
    Discard();
    return false;
  }
  const int fd = std::exchange(fd_, -1);
  // A full disk can show up only when the last blocks are flushed.
  bool flushed = sync_(fd) == 0 || errno == EINVAL || errno == EROFS;
  if (!flushed) Fail("write");
  if (::close(fd) != 0 && flushed) flushed = Fail("write");
  if (!flushed) Discard();
  return flushed;
}

bool OutputFile::Place(const std::string& name, bool replace) {
  int placed = -1;
  if (replace) {
    placed = ::rename(part_path_.c_str(), name.c_str());
  } else {
#ifdef RENAME_NOREPLACE
    placed = ::renameat2(AT_FDCWD, part_path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;
#endif
  }
  if (placed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the exclusive rename: a hard link fails alike.
    placed = ::link(part_path_.c_str(), name.c_str());
    if (placed == 0) ::unlink(part_path_.c_str());
  }
  if (placed != 0) return false;
  part_path_.clear();
  committed_path_ = name;
  if (claim_fd_ >= 0) ::close(std::exchange(claim_fd_, -1));
  return true;
}

bool OutputFile::Commit(bool complete) {
  if (!Flush()) return false;
  if (complete && Place(path_, true)) return true;
  if (!complete) {
    if (Place(path_, false)) return true;
    for (int number = 1; errno == EEXIST && number <= 100; ++number) {
      kept_earlier_ = true;
      if (Place(PartialName(path_, number), false)) return true;
    }
  }
  Fail("rename to");
  Discard();
  return false;
}

bool OutputFile::CommitNew() {
  if (!Flush()) return false;
  if (Place(path_, false)) return true;
  exists_ = errno == EEXIST;
  Fail("create");
  Discard();
  return false;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!part_path_.empty()) {
    ::unlink(part_path_.c_str());
    part_path_.clear();
  }
  if (claim_fd_ >= 0) ::close(std::exchange(claim_fd_, -1));
}

std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  OutputFile file;
  if (std::string error = file.Create(path, false); !error.empty()) return error;
  if (!file.Write(bytes) || !file.Commit()) return file.error();
  return {};
}

}  // namespace host
