// The GIF clip decoded by FFmpeg's GIF decoder: every frame the screen's
// exact colours at its instant, palette cycling included.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "driver/driver.h"
#include "platform/pc.h"
#include "record/gif_recorder.h"
#include "support/media.h"
#include "support/scratch_directory.h"
#include "vga/surface.h"

namespace {

namespace fs = std::filesystem;

// The picture of 320 x 200 indices and a 6-bit DAC as the GIF shows it:
// 320 x 240, each fifth row doubled, 8-bit R, G, B.
std::vector<std::uint8_t> Shown(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& dac) {
  const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
  std::vector<std::uint8_t> rgb;
  for (int row = 0; row < 240; ++row) {
    for (int x = 0; x < 320; ++x) {
      const std::size_t i = indices[static_cast<std::size_t>(row * 200 / 240 * 320 + x)];
      for (std::size_t c = 0; c < 3; ++c) rgb.push_back(widen(dac[3 * i + c]));
    }
  }
  return rgb;
}

std::vector<std::uint8_t> ReadAll(const std::string& command) {
  return testing_support::CommandOutput(command);
}

class GifRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::MediaToolsPresent()) GTEST_SKIP() << "no ffmpeg/ffprobe tools";
  }

  // Records `frames` frames of the monitor; `change` sets the screen before
  // frame k. Keeps what each frame showed.
  void Record(int frames, const std::function<void(int)>& change, std::int64_t max_bytes = frontends::kMaxGifBytes) {
    std::string error;
    auto gif = frontends::MakeGifRecorder(path_.string(), error, max_bytes);
    ASSERT_NE(gif, nullptr) << error;
    platform::PcConfig config;
    config.costs = platform::CostsForPreset("max").value();
    config.sink = gif.get();
    config.console_fd = -1;
    driver::PowerOn(config);
    vga::EnterGraphicsMode();
    for (int k = 0; k < frames; ++k) {
      change(k);
      platform::WaitForRetraceEdge();
      auto& pc = platform::g_pc;
      shown_.push_back(Shown(std::vector<std::uint8_t>(pc.display.plane.begin(), pc.display.plane.end()),
                             std::vector<std::uint8_t>(pc.dac.registers.begin(), pc.dac.registers.end())));
    }
    platform::EndRun(platform::EndReason::Completed);
    gif->Close();
    driver::PowerOn({});
  }

  // Each frame of the file as FFmpeg decodes it, with its instant in hundredths.
  void ExpectEveryFrameShowsTheScreenAtItsInstant() {
    // Appended piece by piece: GCC 12 warns falsely on a literal + string chain here.
    std::string quoted = "'";
    quoted += path_.string();
    quoted += "'";
    const auto rgb = ReadAll("ffmpeg -v error -i " + quoted + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    const auto pts = testing_support::ProbeLines(path_, "-select_streams v -show_entries frame=pts -of csv=p=0");
    constexpr std::size_t kFrameBytes = 320 * 240 * 3;
    ASSERT_EQ(rgb.size(), pts.size() * kFrameBytes);
    ASSERT_GT(pts.size(), 1u);
    for (std::size_t f = 0; f < pts.size(); ++f) {
      // The monitor's last frame at or before that instant.
      const std::int64_t cs = std::stoll(pts[f]);
      const auto k = static_cast<std::size_t>(cs * platform::kFrameRateNum / (100LL * platform::kFrameRateDen));
      ASSERT_LT(k, shown_.size());
      const bool same = std::equal(shown_[k].begin(), shown_[k].end(), rgb.begin() + static_cast<std::ptrdiff_t>(f * kFrameBytes));
      ASSERT_TRUE(same) << "GIF frame " << f << " at " << cs << " cs is not the screen's frame " << k;
    }
  }

  testing_support::ScratchDirectory scratch_;
  fs::path path_ = scratch_.path() / "clip.gif";
  std::vector<std::vector<std::uint8_t>> shown_;
};

// All 256 entries used and rotated every second frame, a block of new
// pixels now and then, and holds: the frames that change nothing make the
// frame before last longer.
TEST_F(GifRecorderTest, GivenPaletteCyclesNewPixelsAndHoldsWhenRecordedThenEveryFrameDecodesToTheScreen) {
  std::mt19937 random(3);
  Record(200, [&](int k) {
    auto& pc = platform::g_pc;
    if (k == 0) {
      for (auto& b : pc.display.plane) b = static_cast<std::uint8_t>(random());
      for (auto& c : pc.dac.registers) c = static_cast<std::uint8_t>(random() & 0x3F);
    }
    if (k < 120 && k % 2 == 0) std::rotate(pc.dac.registers.begin(), pc.dac.registers.begin() + 3, pc.dac.registers.end());
    if (k % 17 == 5) {
      for (int y = 40; y < 90; ++y) {
        for (int x = 100 + k; x < 180 + k; ++x) pc.display.plane[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(random());
      }
    }
  });
  EXPECT_EQ(testing_support::ProbeStream(path_, "v:0", "width"), "320");
  EXPECT_EQ(testing_support::ProbeStream(path_, "v:0", "height"), "240");
  ExpectEveryFrameShowsTheScreenAtItsInstant();
  // 200 frames of the monitor, 2.85 s: 143 frames of 1/50 s in all, fewer in the file.
  const auto pts = testing_support::ProbeLines(path_, "-select_streams v -show_entries frame=pts -of csv=p=0");
  EXPECT_LT(pts.size(), 143u);
}

TEST_F(GifRecorderTest, GivenAClipPastTheLimitWhenRecordedThenAWholeFileOfTheFramesBeforeIt) {
  std::mt19937 random(5);
  Record(300, [&](int) {
    for (auto& b : platform::g_pc.display.plane) b = static_cast<std::uint8_t>(random() & 0x0F);
  }, 300'000);
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_LE(fs::file_size(path_), 300'000u);
  EXPECT_GT(fs::file_size(path_), 200'000u);
  ExpectEveryFrameShowsTheScreenAtItsInstant();
}

}  // namespace
