#include "platform/dos.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/break_flag.h"
#include "platform/runtime.h"

namespace platform {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ELOOP:
    case ENOTDIR:
      return 2;   // file not found
    case EMFILE:
    case ENFILE:
      return 4;   // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;   // access denied
    default:
      return 30;  // read fault
  }
}

// DOS acts on Ctrl+C at the calls that check for breaks, the file calls
// among them. A host call that a signal interrupts is the same moment: a
// FIFO or a slow mount must not turn Ctrl+C into an I/O error, nor hold it
// back for as long as the call blocks.
void CheckBreak() {
  if (BreakPending()) throw BreakRequested();
}

}  // namespace

std::int64_t HundredthsOfDay(const TimeOfDay& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
}

TimeOfDay TimeFromHundredths(std::int64_t hundredths) {
  constexpr std::int64_t kDay = 24LL * 60 * 60 * 100;
  hundredths %= kDay;
  if (hundredths < 0) hundredths += kDay;
  TimeOfDay t;
  t.hundredths = static_cast<std::uint8_t>(hundredths % 100);
  const std::int64_t seconds = hundredths / 100;
  t.second = static_cast<std::uint8_t>(seconds % 60);
  t.minute = static_cast<std::uint8_t>(seconds / 60 % 60);
  t.hour = static_cast<std::uint8_t>(seconds / 3600);
  return t;
}

std::string Dos::ParamStr1() const {
  std::size_t i = 0;
  while (i < command_tail.size() && static_cast<unsigned char>(command_tail[i]) <= 32) ++i;
  std::size_t end = i;
  while (end < command_tail.size() && static_cast<unsigned char>(command_tail[end]) > 32) ++end;
  return command_tail.substr(i, end - i);
}

std::optional<std::string> Dos::Resolve(std::string_view dos_name, int* dos_error) const {
  if (dos_error != nullptr) *dos_error = 0;
  std::error_code error;
  std::filesystem::directory_iterator it(current_directory.empty() ? "." : current_directory, error);
  if (error) {
    // A directory that cannot be listed is not an absent file.
    if (dos_error != nullptr) *dos_error = DosErrorFromErrno(error.value());
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (SameIgnoringCase(name, dos_name) && (!best || name < *best)) best = name;
  }
  if (!best) return std::nullopt;
  return (std::filesystem::path(current_directory.empty() ? "." : current_directory) / *best).string();
}

int Dos::FindFirst(std::string_view dos_name) const {
  CheckBreak();
  // Attribute mask 3Fh admits every kind of entry, directories included.
  int error = 0;
  if (Resolve(dos_name, &error)) return 0;
  return error != 0 ? error : 18;
}

int Dos::Open(std::string_view dos_name) {
  CheckBreak();
  int error = 0;
  const auto path = Resolve(dos_name, &error);
  if (!path) return error != 0 ? error : 2;
  // Read-only access: the demo never writes the file, so a read-only file
  // loads. The open does not wait: a FIFO without a writer, or a device,
  // would otherwise hold it for good. Only a regular file is a DOS file;
  // anything else is refused as a directory is (access denied).
  int fd = -1;
  do {
    fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EINTR) CheckBreak();
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return 5;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (open_fd >= 0) ::close(open_fd);
  open_fd = fd;
  return 0;
}

int Dos::Read(std::uint8_t* into, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  CheckBreak();
  if (open_fd < 0) return 6;  // invalid handle
  while (got < count) {
    const ssize_t n = ::read(open_fd, into + got, count - got);
    if (n < 0) {
      if (errno == EINTR) {
        CheckBreak();
        continue;
      }
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return 0;
}

int Dos::Close() {
  if (open_fd < 0) return 6;
  const int result = ::close(open_fd);
  open_fd = -1;
  return result == 0 ? 0 : DosErrorFromErrno(errno);
}

TimeOfDay Dos::ReadTimeOfDay(Ticks now) {
  if (fixed_clock) {
    if (!first_reading_at) first_reading_at = now;
    const Ticks elapsed = now - *first_reading_at;
    return TimeFromHundredths(HundredthsOfDay(*fixed_clock) + elapsed / (kTicksPerMs * 10));
  }
  // The host's clock is read once: later readings add the emulated time
  // since, so that a run played again from power-on sees the same times.
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  TimeOfDay t;
  t.hour = static_cast<std::uint8_t>(local.tm_hour);
  t.minute = static_cast<std::uint8_t>(local.tm_min);
  t.second = static_cast<std::uint8_t>(local.tm_sec);
  t.hundredths = static_cast<std::uint8_t>(ts.tv_nsec / 10'000'000);
  fixed_clock = t;
  first_reading_at = now;
  return t;
}

Dos::Dos(Dos&& other) noexcept
    : command_tail(std::move(other.command_tail)),
      current_directory(std::move(other.current_directory)),
      fixed_clock(other.fixed_clock),
      first_reading_at(other.first_reading_at),
      open_fd(std::exchange(other.open_fd, -1)) {}

Dos& Dos::operator=(Dos&& other) noexcept {
  if (this == &other) return *this;
  if (open_fd >= 0) ::close(open_fd);
  command_tail = std::move(other.command_tail);
  current_directory = std::move(other.current_directory);
  fixed_clock = other.fixed_clock;
  first_reading_at = other.first_reading_at;
  open_fd = std::exchange(other.open_fd, -1);
  return *this;
}

Dos::~Dos() {
  if (open_fd >= 0) ::close(open_fd);
}

}  // namespace platform
