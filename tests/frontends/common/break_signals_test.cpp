// The signals that end a run as a break, sent to the real program at
// random moments: exit code 255, recordings completed as cut short, no
// temporary file left, the terminal given back.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::ScratchDirectory;
using testing_support::WaitUntil;

// Shows the cursor and leaves the alternate screen: the last bytes expected on a terminal that is
// given back.
constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l";

// Whether the process has a handler for the signal (SigCgt of /proc/PID/status).
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is 0x4000. A process
    // already gone has no status file to read, so the loop finds nothing and the answer is false.
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
  }
  return false;
}

std::vector<std::string> TemporaryFiles(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.path().filename().string().ends_with(".part")) names.push_back(entry.path().string());
  }
  return names;
}

// A WAV file cut short is whole: its RIFF size matches its length.
void ExpectWavWholeOrNone(const fs::path& wav, const std::string& err, const std::string& what) {
  if (!fs::exists(wav)) {
    EXPECT_NE(err.find("nothing was recorded"), std::string::npos) << what << ": " << err;
    return;
  }
  const auto bytes = testing_support::ReadBytes(wav);
  ASSERT_GE(bytes.size(), 44u) << what;
  // The size is little-endian, and its top byte is made unsigned before it is shifted into bit 31.
  // It leaves out the eight bytes of the RIFF tag and of the size itself, so a file of a bare
  // 44-byte header says 36.
  const std::uint32_t riff_size = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
  EXPECT_EQ(riff_size + 8u, bytes.size()) << what;
}

struct SignalledRun {
  int signal_number = SIGTERM;
  bool on_terminal = false;
  // Counted from the moment the handler is seen to be installed, not from the start of the
  // process.
  int delay_ms = 0;
};

std::string Describe(const SignalledRun& run) {
  std::ostringstream text;
  text << strsignal(run.signal_number) << (run.on_terminal ? " on a terminal" : " headless") << " after "
       << run.delay_ms << " ms";
  if (run.on_terminal && run.signal_number == SIGHUP) text << " (the terminal hung up)";
  return text.str();
}

void PlayAndBreak(const SignalledRun& run) {
  const std::string what = Describe(run);
  ScratchDirectory dir;
  dir.AddFont();
  ChildSetup setup;
  std::vector<std::string> arguments = {"--speed=max", "--dump=d", "--wav=w.wav"};
  if (run.on_terminal) {
    setup.stdout_on_pty = true;
    setup.stdin_on_pty = true;
    setup.set_environment = {"TERM=xterm-256color"};
    arguments.insert(arguments.end(), {"--frontend=terminal", "--mute", "--start-at=greetings"});
  } else {
    arguments.insert(arguments.end(), {"--frontend=headless", "-L"});
  }
  ChildProcess child(arguments, dir.path(), setup);
  // A signal sent before its handler is installed would take its default action and kill the
  // program. A child that has ended by itself stops the wait too, and is left to the checks below.
  ASSERT_TRUE(WaitUntil([&] { return Catches(child.pid(), run.signal_number) || !child.Running(); }, 10s)) << what;
  std::this_thread::sleep_for(std::chrono::milliseconds(run.delay_ms));
  if (run.on_terminal && run.signal_number == SIGHUP) {
    child.HangUp();
  } else {
    child.Signal(run.signal_number);
  }
  const auto result = child.Wait(10s);
  EXPECT_EQ(result.exit_code, 255) << what << ": " << result.err;
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{}) << what;
  ExpectWavWholeOrNone(dir.path() / "w.wav", result.err, what);
  // After a hang-up there is no terminal left to look at. An empty tail is accepted, since the
  // signal may come before anything has been drawn.
  if (run.on_terminal && run.signal_number != SIGHUP) {
    EXPECT_TRUE(result.pty_tail.empty() || result.pty_tail.ends_with(kLeaveScreen)) << what << ": not restored";
    EXPECT_TRUE(result.pty_modes_kept) << what << ": terminal modes not restored";
  }
}

// Each of the four signals twice, headless (looping passes with dumps) and
// on a terminal, in a shuffled order at random moments. QUORL_TEST_SEED
// replays a run.
TEST(BreakSignalsTest, GivenHupQuitIntOrTermAtARandomMomentThenTheRunEndsAsABreakLeavingNoTemporaryFile) {
  const char* replay = std::getenv("QUORL_TEST_SEED");
  const unsigned seed = replay != nullptr ? static_cast<unsigned>(std::stoul(replay)) : std::random_device{}();
  SCOPED_TRACE("QUORL_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<SignalledRun> runs;
  for (const int signal_number : {SIGHUP, SIGQUIT, SIGINT, SIGTERM}) {
    for (const bool on_terminal : {false, true}) {
      std::uniform_int_distribution<int> delay_ms(0, on_terminal ? 1500 : 400);
      // Drawn from the same generator as the shuffle, so the seed fixes both the delays and the
      // order; a case added here changes the draws that follow it.
      runs.push_back({signal_number, on_terminal, delay_ms(random)});
    }
  }
  std::shuffle(runs.begin(), runs.end(), random);
  for (const SignalledRun& run : runs) PlayAndBreak(run);
}

TEST(BreakSignalsTest, GivenASignalThatWouldOtherwiseKillTheProgramThenItIsABreakToo) {
  // By default each of these ends a process on Linux.
  for (const int signal_number : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGPWR}) PlayAndBreak({signal_number, false, 100});
}

// Standard output is a pipe that is already full: the help text's first
// line blocks in write() until the signal.
TEST(BreakSignalsTest, GivenAConsoleWriteBlockedOnAFullPipeWhenSignalledThenTheBreakEndsIt) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    ScratchDirectory dir;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    // On a non-blocking pipe a write of 4,096 bytes goes in whole or fails, so the loop ends once
    // there is no room for another. The flag belongs to the open pipe, which the child shares: it
    // has to be cleared before the child starts, or the child's write would fail instead of
    // blocking.
    while (::write(ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    ChildSetup setup;
    setup.stdout_fd = ends[1];
    ChildProcess child({"-?"}, dir.path(), setup);
    ::close(ends[1]);
    // The read end stays open and unread until the child is gone. With it closed, the write would
    // fail rather than block, and reading from it would let the write go on without the signal.
    ASSERT_TRUE(WaitUntil([&] { return !child.Running() || child.Blocked(); }, 10s));
    ASSERT_TRUE(child.Running()) << "the write should block";
    child.Signal(signal_number);
    const auto result = child.Wait(5s);
    ::close(ends[0]);
    EXPECT_EQ(result.exit_code, 255) << strsignal(signal_number) << ": " << result.err;
    EXPECT_EQ(result.err, "") << strsignal(signal_number);
  }
}

}  // namespace
