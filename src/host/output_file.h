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
//   own; a file never finished is removed;
// - what is committed is the file that was written, found by its open
//   descriptor, whatever another program has since put at its temporary
//   name.
// Each operation gives a host::Result; a failure's line names the file and
// the reason ("cannot write x.wav: No space left on device").

#include <cstdint>
#include <span>
#include <string>

#include "host/result.h"

namespace host {

// Whether the run holds the final name while it writes (recordings, written
// over the whole run), or not (dumps and screenshots, written whole at once).
enum class NameClaim { Claim, NoClaim };

// How a file ends: whole, or cut short (then it never replaces an earlier
// file at its name).
enum class Ending { Complete, CutShort };

class OutputFile {
 public:
  // How the data reaches the disk before the rename; ::fsync unless a test
  // needs the disk to fail.
  using SyncFunction = int (*)(int fd);

  explicit OutputFile(SyncFunction sync = nullptr);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Checks NAME (CheckOutputName), claims it and creates the temporary file.
  Status Create(const std::string& path, NameClaim claim = NameClaim::Claim);
  // Appends at the current position. A short write counts as a failure.
  Status Write(std::span<const std::uint8_t> bytes);
  // Overwrites bytes at an offset without moving the current position.
  Status WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
  // Reads back what was written, from an offset (a container that moves
  // its index to the front): the bytes read, 0 at the end.
  Result<std::int64_t> ReadAt(std::int64_t offset, std::span<std::uint8_t> into) const;
  // Moves the current position (SEEK_SET, SEEK_CUR or SEEK_END).
  Result<std::int64_t> Seek(std::int64_t offset, int whence);
  // Cuts the file to `bytes` (after a failed write, so that what it holds
  // is what was written whole).
  Status Truncate(std::int64_t bytes);
  // Flushes and closes the file and gives it its name: NAME when complete,
  // or when nothing stood at NAME; else a name of its own beside NAME
  // (NAME.partial.EXT). When the disk did not take the data, nothing of the
  // file is left; when only the name could not be given, the temporary file
  // stays, and the failure's line names it (committed_path()).
  Status Commit(Ending ending = Ending::Complete);
  // Commits under NAME only if nothing stands there yet: a failure whose
  // error_number is EEXIST if something does (the next free numbered name
  // is then the caller's to try). Nothing of the file is left on failure.
  Status CommitNew();
  // Closes and removes the temporary file; does nothing once committed.
  void Discard();

  bool is_open() const { return fd_ >= 0; }
  // NAME, as asked for.
  const std::string& path() const { return path_; }
  // Where the committed file is: NAME, the partial's own name, or, after a
  // failed rename, the temporary file that holds the data.
  const std::string& committed_path() const { return committed_path_; }
  // After a cut-short commit: an earlier file at NAME was left as it was.
  bool kept_earlier() const { return kept_earlier_; }
  std::int64_t bytes_written() const { return size_; }

 private:
  Failure Fail(const char* what, int error_number) const;
  Status Flush();
  bool Place(const std::string& name, bool replace, int& error_number);
  Status Link(int& error_number);

  SyncFunction sync_ = nullptr;
  std::string path_;
  std::string part_path_;
  std::string committed_path_;
  int fd_ = -1;
  int claim_fd_ = -1;
  bool kept_earlier_ = false;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t descriptor_offset_ = 0;  // where a plain write() lands
  std::uint64_t device_ = 0;            // the temporary file's identity
  std::uint64_t inode_ = 0;
};

// Refuses, before a run, a NAME that the run could not write or could not
// give its final name: a directory, FIFO, device or socket; a name longer
// than its directory takes; a file in a sticky directory that belongs to
// another user; a directory that is missing or takes no new files.
Status CheckOutputName(const std::string& path);

// True when the two names stand for one file: by device and inode where it
// exists (a hard link, a symlink, another spelling), else by directory and
// name.
bool SameFile(const std::string& a, const std::string& b);

// Writes a whole file through an OutputFile (unclaimed); nothing of it is
// left when it cannot be given its name.
Status WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace host
