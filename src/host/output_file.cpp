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
#include <random>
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

// 'NAME', quoted as the lines show names.
std::string Quoted(const std::string& name) {
  std::string quoted(1, '\'');
  quoted.append(name).push_back('\'');
  return quoted;
}

// The system's reason, where it misleads: a write past the file-size limit
// is no full disk.
std::string Reason(int error_number) {
  if (error_number == EFBIG) return "the file-size limit was reached (ulimit -f)";
  return std::strerror(error_number);
}

// The longest name that the directory takes.
std::size_t NameLimit(const std::string& directory) {
  const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The claim is an abstract socket named after the directory's identity and
// the file's name: binding it fails while another process holds it, and the
// kernel lets it go when the process ends, however it ends. -1 without a
// claim to be had (the file is then written unclaimed).
Result<int> ClaimName(const std::string& path) {
  struct stat directory {};
  if (::stat(DirectoryOf(path).c_str(), &directory) != 0) {
    const int error_number = errno;
    return Failure{"cannot create " + path + ": " + Reason(error_number), error_number};
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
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
    if (bind_error == EADDRINUSE) return Failure{path + " is being written by another run", EADDRINUSE};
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

// A name that stands for something other than a regular file.
Status CheckKind(const std::string& path) {
  if (path.empty()) return Failure{"the file name is empty"};
  if (path.back() == '/') return Failure{Quoted(path) + " is a directory", EISDIR};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Failure{Quoted(path) + " is " + KindOf(info.st_mode)};
  }
  return {};
}

}  // namespace

Status CheckOutputName(const std::string& path) {
  if (Status kind = CheckKind(path); !kind) return kind;
  const std::string directory = DirectoryOf(path);
  if (BaseOf(path).size() > NameLimit(directory)) {
    return Failure{Quoted(BaseOf(path)) + " is too long a name: a file name takes at most " +
                       std::to_string(NameLimit(directory)) + " bytes",
                   ENAMETOOLONG};
  }
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) {
    const int error_number = errno;
    return Failure{"cannot create " + Quoted(path) + ": " + Reason(error_number), error_number};
  }
  // In a sticky directory (/tmp) only the owner of a file, or of the
  // directory, may rename another file over it.
  struct stat standing {};
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && ::lstat(path.c_str(), &standing) == 0 &&
      standing.st_uid != user && folder.st_uid != user) {
    return Failure{Quoted(path) + " belongs to another user in a shared directory, so it cannot be replaced", EPERM};
  }
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int error_number = errno;
    return Failure{"cannot create " + Quoted(path) + ": " + Reason(error_number), error_number};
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

Failure OutputFile::Fail(const char* what, int error_number) const {
  return Failure{std::string("cannot ") + what + " " + path_ + ": " + Reason(error_number), error_number};
}

Status OutputFile::Create(const std::string& path, NameClaim claim) {
  Discard();
  path_ = path;
  committed_path_.clear();
  kept_earlier_ = false;
  position_ = 0;
  size_ = 0;
  descriptor_offset_ = 0;
  if (Status checked = CheckKind(path); !checked) {
    return Failure{"cannot write " + checked.error().line, checked.error().error_number};
  }
  if (claim == NameClaim::Claim) {
    Result<int> claimed = ClaimName(path);
    if (!claimed) return claimed.error();
    claim_fd_ = *claimed;
  }
  // Exclusive creation never truncates or follows what already stands at a
  // name, and never waits on a FIFO. NAME.part shows what is being written;
  // where it is taken or would make too long a name, a name of our own.
  const std::string directory = DirectoryOf(path);
  const bool part_fits = BaseOf(path).size() + 5 <= NameLimit(directory);
  for (int attempt = part_fits ? 0 : 1; attempt <= 100; ++attempt) {
    part_path_ = attempt == 0 ? path + ".part"
                              : directory + "/.quorl-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
                                    ".part";
    do {
      fd_ = ::open(part_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
      struct stat identity {};
      ::fstat(fd_, &identity);
      device_ = identity.st_dev;
      inode_ = identity.st_ino;
      return {};
    }
    if (errno != EEXIST && errno != ENAMETOOLONG) break;
  }
  const int error_number = errno;
  part_path_.clear();
  Discard();
  return Failure{"cannot create " + path + ": " + Reason(error_number), error_number};
}

Status OutputFile::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return Fail("write", EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    // Writing in order needs no seeking, so a pipe takes it too.
    const bool in_order = at == descriptor_offset_;
    const ssize_t n = in_order ? ::write(fd_, bytes.data() + done, bytes.size() - done)
                               : ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && in_order) descriptor_offset_ += n;
    if (n <= 0) return Fail("write", n == 0 ? ENOSPC : errno);
    done += static_cast<std::size_t>(n);
  }
  size_ = std::max(size_, offset + static_cast<std::int64_t>(bytes.size()));
  return {};
}

Result<std::int64_t> OutputFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::int64_t>(n);
    if (errno != EINTR) return Fail("read back", errno);
  }
}

Status OutputFile::Write(std::span<const std::uint8_t> bytes) {
  Status written = WriteAt(position_, bytes);
  if (written) position_ += static_cast<std::int64_t>(bytes.size());
  return written;
}

Result<std::int64_t> OutputFile::Seek(std::int64_t offset, int whence) {
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target += position_;
  if (whence == SEEK_END) target += size_;
  if (target < 0) return Fail("seek in", EINVAL);
  position_ = target;
  return position_;
}

Status OutputFile::Truncate(std::int64_t bytes) {
  if (fd_ < 0) return Fail("write", EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return Fail("write", errno);
  size_ = bytes;
  return {};
}

Status OutputFile::Flush() {
  if (fd_ < 0) {
    Discard();
    return Fail("write", EBADF);
  }
  // A full disk can show up only when the last blocks are flushed.
  if (sync_(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    const Failure failure = Fail("write", errno);
    Discard();
    return failure;
  }
  return {};
}

// The file that was written, under a name of its own that no other program
// can have put there: a hard link made from the open descriptor, whatever
// stands at the temporary name by now. Without /proc, the temporary name
// serves when it still holds the file.
Status OutputFile::Link(int& error_number) {
  struct stat standing {};
  const bool part_is_ours = ::lstat(part_path_.c_str(), &standing) == 0 && standing.st_dev == device_ &&
                            standing.st_ino == inode_;
  const std::string descriptor = "/proc/self/fd/" + std::to_string(fd_);
  std::random_device random;
  for (int attempt = 0; attempt < 10; ++attempt) {
    char suffix[24] = {};
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    const std::string name = DirectoryOf(path_) + "/.quorl-" + suffix + ".link";
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (part_is_ours) ::unlink(part_path_.c_str());
      part_path_ = name;
      return {};
    }
    if (errno != EEXIST) break;
  }
  error_number = errno;
  if (part_is_ours) return {};
  part_path_.clear();  // what stands there is another program's
  return Failure{"cannot commit " + path_ + ": another program replaced or removed " + part_path_ +
                     " while it was written; nothing was kept",
                 error_number};
}

namespace {

// Renames only where nothing stands at `to`; a file system without the
// exclusive rename gets a hard link, which fails alike.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  const int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (renamed == 0 || (errno != EINVAL && errno != ENOSYS)) return renamed;
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

bool OutputFile::Place(const std::string& name, bool replace, int& error_number) {
  const int placed = replace ? ::rename(part_path_.c_str(), name.c_str()) : RenameNoReplace(part_path_, name);
  if (placed != 0) {
    error_number = errno;
    return false;
  }
  part_path_.clear();
  committed_path_ = name;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (claim_fd_ >= 0) ::close(std::exchange(claim_fd_, -1));
  return true;
}

Status OutputFile::Commit(Ending ending) {
  if (Status flushed = Flush(); !flushed) return flushed;
  int error_number = 0;
  if (Status linked = Link(error_number); !linked) {
    Discard();
    return linked;
  }
  if (ending == Ending::Complete && Place(path_, true, error_number)) return {};
  if (ending == Ending::CutShort) {
    if (Place(path_, false, error_number)) return {};
    for (int number = 1; error_number == EEXIST && number <= 100; ++number) {
      kept_earlier_ = true;
      if (Place(PartialName(path_, number), false, error_number)) return {};
    }
  }
  // The data is whole on the disk; only its name could not be given. It
  // stays where it is, under a name that says what it is, and the line
  // names it.
  std::string holder = part_path_;
  if (BaseOf(holder).rfind(".quorl-", 0) == 0 && holder.size() > 5 &&
      holder.compare(holder.size() - 5, 5, ".link") == 0) {
    const std::string shown = path_ + ".part";
    if (BaseOf(path_).size() + 5 <= NameLimit(DirectoryOf(path_)) &&
        RenameNoReplace(holder, shown) == 0) {
      holder = shown;
    }
  }
  const Failure failure{"cannot rename " + holder + " to " + path_ + ": " + Reason(error_number), error_number};
  committed_path_ = holder;
  part_path_.clear();
  Discard();
  return failure;
}

Status OutputFile::CommitNew() {
  if (Status flushed = Flush(); !flushed) return flushed;
  int error_number = 0;
  if (Status linked = Link(error_number); !linked) {
    Discard();
    return linked;
  }
  if (Place(path_, false, error_number)) return {};
  const Failure failure = Fail("create", error_number);
  Discard();
  return failure;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!part_path_.empty()) {
    ::unlink(part_path_.c_str());
    part_path_.clear();
  }
  if (claim_fd_ >= 0) ::close(std::exchange(claim_fd_, -1));
}

Status WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  OutputFile file;
  if (Status created = file.Create(path, NameClaim::NoClaim); !created) return created;
  if (Status written = file.Write(bytes); !written) return written;
  Status committed = file.Commit();
  // A file written whole at once is written again more cheaply than kept
  // under its temporary name.
  if (!committed && !file.committed_path().empty()) ::unlink(file.committed_path().c_str());
  return committed;
}

}  // namespace host
