#pragma once
// A sound server of its own (PulseAudio) with one null sink, for a front end
// whose sound is to be heard rather than thrown away by SDL's dummy driver.
// It runs on a private runtime directory with its own socket, never the
// user's or the system's instance, and is stopped with the object. What the
// sink plays is recorded from its monitor, with the host instants at which
// the recorded samples arrived.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace testing_support {

class SoundServer {
 public:
  static constexpr int kRateHz = 48'000;

  // Starts the server with its files under `directory` (kept short: the
  // socket's path must fit in 108 bytes).
  explicit SoundServer(const std::filesystem::path& directory);
  // Empty while the server runs; otherwise why it does not ("pulseaudio is
  // not installed", "PulseAudio did not start: ...").
  const std::string& why_not() const { return why_not_; }
  // The environment that sends a client (SDL, pactl, parec) to this server,
  // with the server's defaults for its streams rather than the user's.
  ChildSetup ClientSetup(const std::string& program = {}) const;
  // How often the server said, between the two instants, that it found a
  // stream empty when the sink needed it: the client was late, its host too
  // busy to feed it in time.
  int UnderrunsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const;

 private:
  std::shared_ptr<std::mutex> log_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::chrono::steady_clock::time_point>> underruns_ =
      std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
  std::string why_not_;
  std::vector<std::string> client_environment_;
  std::unique_ptr<ChildProcess> server_;
};

// The sink as heard: its samples and the steady-clock instant at which
// sample 0 was played.
struct SinkRecording {
  std::vector<std::int16_t> samples;
  std::chrono::steady_clock::time_point sample_zero{};
  std::chrono::steady_clock::time_point TimeOf(double sample) const {
    return sample_zero + std::chrono::nanoseconds(static_cast<std::int64_t>(sample * 1e9 / SoundServer::kRateHz));
  }
};

// Records the sink's monitor, 48 kHz mono, from construction to Stop.
class MonitorRecording {
 public:
  explicit MonitorRecording(const SoundServer& server);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Samples recorded so far.
  std::size_t samples() const;
  SinkRecording Stop();

 private:
  void Read(int fd);

  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  // The earliest of (arrival - samples so far / rate) over every read: a
  // sample arrives no sooner than the sink renders it, so the smallest
  // difference is the closest to the sink's own clock. A null sink renders
  // at most its latency (a millisecond or two here) ahead of playing.
  std::chrono::steady_clock::time_point sample_zero_ = std::chrono::steady_clock::time_point::max();
  std::unique_ptr<ChildProcess> recorder_;
  std::thread reader_;
};

}  // namespace testing_support
