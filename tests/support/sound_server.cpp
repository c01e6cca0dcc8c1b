/*
 * Starts a private PulseAudio server and records what its null sink plays. The SoundServer
 * constructor fills the client environment first, then launches the server with it and polls with
 * pactl until it answers. MonitorRecording runs parec on the sink's monitor and reads its pipe on
 * a thread, which stores samples and refines the estimate of when sample 0 was played. Stop ends
 * that chain in order and returns the result.
 */
#include "support/sound_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace testing_support {

namespace {

// Names the sink in the server's module, in the clients' PULSE_SINK and, with ".monitor" added, in
// the recorder's device.
constexpr const char* kSinkName = "quorl_test";

}  // namespace

ChildSetup SoundServer::ClientSetup(const std::string& program) const {
  ChildSetup setup;
  setup.program = program;
  setup.set_environment = client_environment_;
  // A latency inherited from the user's environment would change the buffering of the streams
  // under test.
  setup.unset_environment = {"PULSE_LATENCY_MSEC"};
  return setup;
}

int SoundServer::UnderrunsBetween(std::chrono::steady_clock::time_point from,
                                  std::chrono::steady_clock::time_point to) const {
  // The stderr callback adds to the same vector under this mutex. The interval is half-open, so
  // adjacent intervals do not count an underrun twice.
  const std::scoped_lock lock(*log_mutex_);
  return static_cast<int>(
      std::count_if(underruns_->begin(), underruns_->end(), [&](const auto& at) { return at >= from && at < to; }));
}

SoundServer::SoundServer(const std::filesystem::path& directory) {
  for (const char* tool : {"pulseaudio", "pactl", "parec"}) {
    if (!ToolAvailable(tool)) {
      // A missing tool leaves server_ null and only sets the reason, so a test can read why_not()
      // and decide what to do.
      why_not_ = std::string(tool) + " is not installed";
      return;
    }
  }
  const std::filesystem::path runtime = directory / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(directory / "home");
  // The server refuses a runtime directory that others may enter.
  ::chmod(runtime.c_str(), 0700);
  const std::string socket = (runtime / "native").string();
  // The home, configuration and runtime directories are the scratch ones, so
  // neither the server nor a client reads or writes the user's.
  client_environment_ = {"HOME=" + (directory / "home").string(),
                         "XDG_CONFIG_HOME=" + (directory / "home").string(),
                         "XDG_RUNTIME_DIR=" + runtime.string(),
                         "PULSE_RUNTIME_PATH=" + (runtime / "pulse").string(),
                         "PULSE_SERVER=unix:" + socket,
                         std::string("PULSE_SINK=") + kSinkName,
                         "SDL_AUDIODRIVER=pulseaudio"};
  // ClientSetup copies client_environment_, so it must not be called before the assignment above.
  ChildSetup setup = ClientSetup("pulseaudio");
  auto last_line = std::make_shared<std::string>();
  // The callback captures the shared pointers rather than this, so what it writes to lives as long
  // as the callback does. Underruns are stamped when their line is handled. The latest line
  // starting with "E: " is kept to explain a failed start.
  setup.on_stderr_line = [log_mutex = log_mutex_, last_line, underruns = underruns_](const std::string& line, double) {
    const std::scoped_lock lock(*log_mutex);
    if (line.find("Implicit underrun of") != std::string::npos) underruns->push_back(std::chrono::steady_clock::now());
    if (line.rfind("E: ", 0) == 0) *last_line = line;
  };
  // -n: none of the system's default modules; only the null sink and the
  // socket. No exit when idle. The debug level is where the server says
  // that a stream ran dry.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--disable-shm=yes", "--log-target=stderr", "--log-level=debug",
                               std::string("--load=module-null-sink sink_name=") + kSinkName +
                                   " rate=48000 channels=1 format=s16le",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
      directory, setup);
  const bool ready = WaitUntil(
      [&] {
        // A server that has died ends the wait at once instead of using up the ten seconds, which
        // is why Running() is asked again below.
        if (!server_->Running()) return true;
        return RunProgram({"info"}, directory, ClientSetup("pactl")).exit_code == 0;
      },
      std::chrono::seconds(10));
  if (ready && server_->Running()) return;
  const std::scoped_lock lock(*log_mutex_);
  why_not_ = "PulseAudio did not start" + (last_line->empty() ? std::string() : ": " + *last_line);
  server_.reset();
}

MonitorRecording::MonitorRecording(const SoundServer& server) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs started meanwhile; a stray write end would
  // hold back end of file. If the pipe fails, nothing is started and Stop returns no samples.
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  ChildSetup setup = server.ClientSetup("parec");
  setup.stdout_fd = ends[1];
  // Small fragments, so that each read arrives close to when it was played.
  recorder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{std::string("--device=") + kSinkName + ".monitor", "--format=s16le", "--rate=48000",
                               "--channels=1", "--raw", "--latency-msec=2"},
      std::filesystem::temp_directory_path(), setup);
  ::close(ends[1]);
  // The thread owns the read end and closes it. The parent's write end had to be closed first, or
  // Read would not see end of file when the recorder exits and the join in Stop would hang.
  reader_ = std::thread([this, fd = ends[0]] { Read(fd); });
}

MonitorRecording::~MonitorRecording() { Stop(); }

void MonitorRecording::Read(int fd) {
  std::vector<std::int16_t> buffer(4096);
  std::size_t pending_bytes = 0;
  for (;;) {
    auto* bytes = reinterpret_cast<char*>(buffer.data());
    // Reading resumes behind a byte left from the last round. After 5 bytes, two samples are
    // stored and the fifth byte moves to the front, so the next read starts at offset 1.
    const ssize_t n = ::read(fd, bytes + pending_bytes, buffer.size() * sizeof(std::int16_t) - pending_bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Taken before the lock, so that waiting for the mutex does not make the samples look late.
    const auto arrival = std::chrono::steady_clock::now();
    pending_bytes += static_cast<std::size_t>(n);
    const std::size_t whole = pending_bytes / sizeof(std::int16_t);
    const std::scoped_lock lock(mutex_);
    samples_.insert(samples_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(whole));
    // With 480 samples so far, 10 ms are taken off the arrival time. The count is widened to 64
    // bits before multiplying, since one second of samples already makes 48,000 * 10^9.
    const auto recorded_ns = static_cast<std::int64_t>(samples_.size()) * 1'000'000'000 / SoundServer::kRateHz;
    sample_zero_ = std::min(sample_zero_, arrival - std::chrono::nanoseconds(recorded_ns));
    // An odd byte waits for its partner.
    if (pending_bytes % sizeof(std::int16_t) != 0) bytes[0] = bytes[whole * sizeof(std::int16_t)];
    pending_bytes %= sizeof(std::int16_t);
  }
  ::close(fd);
}

std::size_t MonitorRecording::samples() const {
  const std::scoped_lock lock(mutex_);
  return samples_.size();
}

// The order matters: ending the recorder closes the pipe's last writer, the reader drains what is
// left and returns, and only then are the samples copied. A second call, such as the destructor's,
// skips the finished steps and returns the same recording.
SinkRecording MonitorRecording::Stop() {
  if (recorder_) {
    recorder_->Signal(SIGTERM);
    recorder_->Wait(std::chrono::seconds(5));
    recorder_.reset();
  }
  if (reader_.joinable()) reader_.join();
  const std::scoped_lock lock(mutex_);
  return SinkRecording{samples_, sample_zero_};
}

}  // namespace testing_support
