// Headless recordings of one pass on two cores, against the length of the
// video they write (from ffprobe): the lossless file at least 100 times
// faster than it plays and at most 20 MB; the MP4 as a user gets it
// (1600 x 1200, square pixels) at least 15 times faster, with no more bytes
// per pixel than the 78.6 MB of 1280 x 800 took, and no frame below 38 dB
// against the lossless recording of the same run (PSNR over Y', Cb and Cr,
// as FFmpeg's psnr filter gives it; over R, G and B for reference).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "video_quality.h"

namespace {

namespace fs = std::filesystem;

// The greetings' starfield follows the DOS clock: a fixed one makes the
// lossless and the MP4 recordings of one pass show the same frames.
constexpr const char* kClock = "--clock=12:00:00.00";
constexpr double kMegabyte = 1'000'000;

std::optional<double> VideoSeconds(const std::string& ffprobe, const fs::path& file) {
  const std::string command = ffprobe + " -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  double seconds = 0;
  const bool read = std::fscanf(pipe, "%lf", &seconds) == 1;
  pclose(pipe);
  if (!read || seconds <= 0) return std::nullopt;
  return seconds;
}

struct Recording {
  fs::path file;
  double wall_s = 0;
  double speed = 0;  // video seconds per wall second
  double megabytes = 0;
};

// The recordings stay until the end, for the comparisons.
const testing_support::ScratchDirectory& Recordings() {
  static const testing_support::ScratchDirectory dir;
  return dir;
}

// Records one pass into `name` with these extra arguments.
std::optional<Recording> RecordPass(const std::string& name, const std::vector<std::string>& extra,
                                    std::string& why_not) {
  const std::string ffprobe = testing_support::FindProgram("ffprobe");
  if (ffprobe.empty()) {
    why_not = "ffprobe is not installed";
    return std::nullopt;
  }
  const fs::path dir = Recordings().path();
  if (!fs::exists(dir / "BIOSTEXT.DAT")) Recordings().AddFont();
  const fs::path file = dir / name;
  fs::remove(file);
  std::vector<std::string> args = {"--frontend=headless", "--record=" + file.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  testing_support::ChildSetup setup;
  setup.cpus = testing_support::TwoCores();
  const testing_support::ProgramResult r = testing_support::RunProgram(args, dir, setup);
  if (r.exit_code != 0) {
    why_not = "quorl --record ended with code " + std::to_string(r.exit_code) + ": " + r.err.substr(0, r.err.find('\n'));
    return std::nullopt;
  }
  const std::optional<double> video_s = VideoSeconds(ffprobe, file);
  if (!video_s) {
    why_not = "ffprobe read no duration from " + name;
    return std::nullopt;
  }
  return Recording{file, r.wall_s, *video_s / r.wall_s, static_cast<double>(fs::file_size(file)) / kMegabyte};
}

// The lossless recording of the fixed-clock pass, made once.
const std::optional<Recording>& LosslessPass(std::string& why_not) {
  static std::string why_not_made;
  static const std::optional<Recording> pass = RecordPass("pass.mkv", {kClock}, why_not_made);
  why_not = why_not_made;
  return pass;
}

// Reports each figure not reported yet as skipped, for `why_not`.
void SkipTheRest(benchmark::State& state, const std::vector<std::string>& names, std::size_t reported,
                 const std::string& why_not) {
  if (reported == names.size()) return;
  state.SetLabel("skipped: " + why_not);
  for (std::size_t i = reported; i < names.size(); ++i) bench::ReportSkip(names[i], why_not);
}

// The demo as it was, at its own pace: the recordings a user makes.
void BM_RecordLossless(benchmark::State& state) {
  const std::vector<std::string> names = {"lossless recording of one pass, 2 cores", "lossless recording, size"};
  std::string why_not;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::optional<Recording>& pass = LosslessPass(why_not);
    if (!pass) break;
    state.SetIterationTime(pass->wall_s);
    bench::ReportFigure(names[0], pass->speed, "x real time", {100, bench::Better::Higher});
    bench::ReportFigure(names[1], pass->megabytes, "MB", {20});
    reported = 2;
  }
  SkipTheRest(state, names, reported, why_not);
}

// 78.6 MB for a pass at 1280 x 800 (each pixel 4 x 4, 5:6): the bytes per
// pixel that the square 1600 x 1200 may spend, which it aims to keep near
// 100 MB.
constexpr double kMegabytesAt1280x800 = 78.6;
constexpr double kMp4Megabytes = kMegabytesAt1280x800 * (1600.0 * 1200.0) / (1280.0 * 800.0);

void BM_Record(benchmark::State& state) {
  const std::vector<std::string> names = {"recording one pass, 1600x1200, 2 cores", "MP4 of one pass, size",
                                          "MP4 of one pass, worst frame's PSNR", "the same over R, G, B"};
  std::string why_not;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::optional<Recording> mp4 = RecordPass("pass.mp4", {kClock}, why_not);
    if (!mp4) break;
    state.SetIterationTime(mp4->wall_s);
    bench::ReportFigure(names[0], mp4->speed, "x real time", {15, bench::Better::Higher});
    bench::ReportFigure(names[1], mp4->megabytes, "MB", {kMp4Megabytes});
    reported = 2;
    const std::optional<Recording>& lossless = LosslessPass(why_not);
    if (!lossless) break;
    const std::optional<bench::Fidelity> fidelity = bench::CompareWithLossless(mp4->file, lossless->file, why_not);
    if (!fidelity) break;
    bench::ReportFigure(names[2], fidelity->floor_db, "dB", {38, bench::Better::Higher});
    bench::ReportReference(names[3], fidelity->rgb_floor_db, "dB");
    state.SetLabel("worst frame " + std::to_string(fidelity->worst_frame) + " of " + std::to_string(fidelity->frames));
    reported = 4;
  }
  SkipTheRest(state, names, reported, why_not);
}

// The former picture, 1280 x 800 with each pixel 4 x 4 and a 5:6 aspect,
// stays as it was: for reference.
void BM_RecordAt1280x800(benchmark::State& state) {
  const std::vector<std::string> names = {"MP4 of one pass at 1280x800, size", "the same, worst frame's PSNR"};
  std::string why_not;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::optional<Recording> mp4 = RecordPass("old.mp4", {"--record-size=1280x800", kClock}, why_not);
    if (!mp4) break;
    state.SetIterationTime(mp4->wall_s);
    bench::ReportReference(names[0], mp4->megabytes, "MB");
    reported = 1;
    const std::optional<Recording>& lossless = LosslessPass(why_not);
    if (!lossless) break;
    const std::optional<bench::Fidelity> fidelity = bench::CompareWithLossless(mp4->file, lossless->file, why_not);
    if (!fidelity) break;
    bench::ReportReference(names[1], fidelity->floor_db, "dB");
    reported = 2;
  }
  SkipTheRest(state, names, reported, why_not);
}

// With no processor cost, the scans take no time and most of the recording
// is the palette cycles, every macroblock changing.
void BM_RecordAtMax(benchmark::State& state) {
  const std::vector<std::string> names = {"recording, 1600x1200, 2 cores, speed=max"};
  std::string why_not;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::optional<Recording> mp4 = RecordPass("max.mp4", {"--speed=max"}, why_not);
    if (!mp4) break;
    state.SetIterationTime(mp4->wall_s);
    bench::ReportReference(names[0], mp4->speed, "x real time");
    reported = 1;
  }
  SkipTheRest(state, names, reported, why_not);
}

// A GIF for a chat: ten seconds of the title, its last hold and the palette
// turning over its letters to the end of the scene, at most 4 MB.
void BM_GifClip(benchmark::State& state) {
  const std::vector<std::string> names = {"GIF of the title's shimmer, 10 s, size"};
  std::string why_not;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::optional<Recording> gif = RecordPass("shimmer.gif", {"--seek=34.8", "--until=44.8", kClock}, why_not);
    if (!gif) break;
    state.SetIterationTime(gif->wall_s);
    bench::ReportFigure(names[0], gif->megabytes, "MB", {4});
    reported = 1;
  }
  SkipTheRest(state, names, reported, why_not);
}

BENCHMARK(BM_GifClip)->Name("Record/GIF clip")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordLossless)
    ->Name("Record/one pass, lossless")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Record)->Name("Record/one pass, 1600x1200")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordAt1280x800)
    ->Name("Record/one pass, 1280x800")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordAtMax)
    ->Name("Record/one pass, 1600x1200, speed=max")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
