// Fifty looping passes at full speed: resident memory stays flat after the
// first pass, and what the demo's rules make equal from pass to pass is
// equal. A pass at full speed takes a fraction of a second; scripts/check.sh
// runs this against the Release build, as the sanitizers inflate memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;

constexpr int kPasses = 50;
constexpr long kGrowthLimitKilobytes = 1024;

std::vector<unsigned char> Dump(const fs::path& dumps, int pass, const std::string& name) {
  return ReadBytes(dumps / (std::to_string(pass) + "-" + name));
}

// How many pixels differ between two planes in whether they hold `colour`
// (or, for colour < 0, any colour but 0).
std::size_t MaskDifferences(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int colour) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  auto in_mask = [colour](unsigned char pixel) { return colour < 0 ? pixel != 0 : pixel == colour; };
  std::size_t differences = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differences += in_mask(a[i]) != in_mask(b[i]) ? 1 : 0;
  return differences;
}

TEST(SoakTest, GivenFiftyLoopingPassesWhenRunThenMemoryFlatAndRepeatingPicturesEqual) {
  ScratchDirectory dir;
  dir.AddFont();
  const fs::path dumps = dir.path() / "d";
  ChildProcess child({"--frontend=headless", "--speed=max", "--clock=12:00:00.00", "--dump=d",
                      "--passes=" + std::to_string(kPasses), "-L"},
                     dir.path());

  // Resident memory from the end of pass 1 on, read from /proc while the
  // child runs (a child that has ended has no memory figures left). The
  // peak is taken from the middle of the run on: the allocator's own
  // thresholds settle over the first few dozen passes of dumps (the peak
  // climbs by most of a megabyte, more or less with the machine's load,
  // then stays), while what a leak adds goes on growing with every pass.
  const fs::path halfway = dumps / (std::to_string(kPasses / 2 + 1) + "-title.png");
  std::optional<long> first_rss;
  std::optional<long> first_hwm;
  long highest_rss = 0;
  long last_hwm = 0;
  int samples = 0;
  while (child.Running()) {
    const auto rss = child.StatusKilobytes("VmRSS");
    const auto hwm = child.StatusKilobytes("VmHWM");
    if (rss && hwm && fs::exists(dumps / "2-title.png")) {
      if (!first_rss) first_rss = rss;
      if (!first_hwm && fs::exists(halfway)) first_hwm = hwm;
      highest_rss = std::max(highest_rss, *rss);
      last_hwm = *hwm;
      ++samples;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto result = child.Wait();
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("SEE YA - MERVOK"), std::string::npos);
  ASSERT_TRUE(fs::exists(dumps / (std::to_string(kPasses) + "-mandelbrot.vga")));
  EXPECT_FALSE(fs::exists(dumps / (std::to_string(kPasses + 1) + "-title.vga")));
  ASSERT_GE(samples, 10) << "the run ended before its memory could be watched";
  ASSERT_TRUE(first_hwm.has_value()) << "the run ended before its halfway pass could be watched";
  std::printf("resident after pass 1: %ld kB, highest later: %ld kB; peak at pass %d %ld kB -> %ld kB\n",
              *first_rss, highest_rss, kPasses / 2, *first_hwm, last_hwm);
  EXPECT_LE(highest_rss - *first_rss, kGrowthLimitKilobytes) << "VmRSS after pass 1: " << *first_rss << " kB";
  EXPECT_LE(last_hwm - *first_hwm, kGrowthLimitKilobytes) << "VmHWM at pass " << kPasses / 2 << ": " << *first_hwm
                                                          << " kB";

  // What passes 2 and 50 share. Every pass after the first starts from what
  // the one before left: its title scene captures the DAC that the last
  // Mandelbrot rotation left (entries 1..255 rotated, entry 0 as last
  // restored), so the palettes drift from pass to pass and no .dac (nor
  // .png) dump need repeat. The random generator is reseeded from the DOS
  // clock at each greetings scene, and the clock runs on with emulated
  // time, so each pass draws other numbers: the title colours (drawn after
  // the previous pass's seeding), the starfield, the fire and the walk all
  // differ. What depends on neither:
  // - the Mandelbrot picture: computed from constants alone into a back
  //   buffer cleared to 0, then copied over the whole screen;
  // - where the title letters are: their pixels take random colours from
  //   64 up on a screen cleared to 0, so the set of non-zero pixels is the
  //   glyphs' shape;
  // - where "THATS ALL" and "  FOLKS  " are: colour 1, which the walk never
  //   leaves (its pixels are 0 or 64 and above).
  for (const int pass : {2, kPasses}) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    EXPECT_TRUE(Dump(dumps, pass, "mandelbrot.vga") == Dump(dumps, 1, "mandelbrot.vga"));
    EXPECT_EQ(MaskDifferences(Dump(dumps, pass, "title.vga"), Dump(dumps, 1, "title.vga"), -1), 0u);
    EXPECT_EQ(MaskDifferences(Dump(dumps, pass, "folks.vga"), Dump(dumps, 1, "folks.vga"), 1), 0u);
  }
  EXPECT_TRUE(Dump(dumps, 2, "greetings.vga") != Dump(dumps, kPasses, "greetings.vga"))
      << "the starfield follows the clock";
}

}  // namespace
