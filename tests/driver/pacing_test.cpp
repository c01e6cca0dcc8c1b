// How long each scene lasts in emulated time under each processor preset:
// the figures of the README's pacing table.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/pass.h"
#include "platform/pc.h"

namespace {

struct Durations {
  double title_s, greetings_s, walk_s, interlude_s, mandelbrot_s;
};

Durations Measure(const std::string& preset) {
  platform::PcConfig config;
  config.costs = platform::CostsForPreset(preset).value();
  config.dos_directory = std::filesystem::path(QUORL_FONT).parent_path().string();
  static const int kNull = ::open("/dev/null", O_WRONLY);
  config.console_fd = kNull;
  config.fixed_clock = platform::TimeOfDay{12, 0, 0, 0};
  driver::PowerOn(config);
  std::map<std::string, double> at;
  driver::DriverSettings settings;
  settings.on_dump_point = [&](std::uint32_t, std::string_view name) {
    at[std::string(name)] = static_cast<double>(platform::g_pc.clock.now) / platform::kTicksPerSecond;
    return platform::Verdict::GoOn();
  };
  EXPECT_EQ(driver::RunDriver(settings), 0);
  // The walk's figure includes the clear and palette restore before it.
  return {at["title"] - at["graphics"], at["greetings"] - at["title"], at["walk"] - at["greetings"],
          at["folks"] - at["walk"] + 10.0, at["mandelbrot"] - at["folks"] - 10.0};
}

// The pass table's figures, which the recording's progress shows, are what
// a run takes, step by step.
TEST(PacingTest, GivenEachPresetWhenOnePassRunsThenEveryStepLastsAsThePassTableSays) {
  for (const auto& preset : platform::SpeedPresets()) {
    platform::PcConfig config;
    config.costs = platform::CostsForPreset(preset.name).value();
    config.dos_directory = std::filesystem::path(QUORL_FONT).parent_path().string();
    config.console_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    config.fixed_clock = platform::TimeOfDay{12, 0, 0, 0};
    driver::PowerOn(config);
    driver::DriverSettings settings;
    std::vector<platform::Ticks> begun;
    settings.on_step = [&](std::uint32_t, std::size_t) { begun.push_back(platform::g_pc.clock.now); };
    EXPECT_EQ(driver::RunDriver(settings), 0);
    ::close(config.console_fd);
    begun.push_back(platform::g_pc.clock.now);
    ASSERT_EQ(begun.size(), driver::PassSteps().size() + 1);
    for (std::size_t step = 0; step < driver::PassSteps().size(); ++step) {
      const double seconds = static_cast<double>(begun[step + 1] - begun[step]) / platform::kTicksPerSecond;
      EXPECT_NEAR(seconds, driver::StepSeconds(step, preset.name), 0.002) << preset.name << ", step " << step;
    }
  }
}

TEST(PacingTest, GivenTheStaticNoiseWhenPacedThenItFadesOverSecondsNotInAnInstant) {
  const Durations p60 = Measure("p60");
  const Durations max = Measure("max");
  // The title's paced part (jingle, holds, rotation) is the same everywhere;
  // what remains is the noise.
  EXPECT_GT(p60.title_s - max.title_s, 3.0);
  EXPECT_GT(p60.mandelbrot_s - max.mandelbrot_s, 60.0) << "the computation takes a while";
}

}  // namespace
