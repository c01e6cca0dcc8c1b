/*
 * SetUp powers the machine on with the "max" preset before a test body runs. PowerOn passes its
 * config through the virtual Configure before the driver receives it, so a derived fixture has the
 * last word on every field. The machine gets a pointer to the fixture's sink, whose vectors the
 * test reads and whose limits it sets to end a run. Powering on again leaves earlier recordings in
 * the sink.
 */
#pragma once
// A freshly powered-on PC for tests: graphics layer ready, no processor cost
// unless a test asks for a preset, and a sink that keeps what it is handed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/pc.h"
#include "vga/surface.h"

namespace testing_support {

class RecordingSink : public platform::FrameSink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    frame_times.push_back(frame.time);
    frame_indices.push_back(frame.index);
    speaker.insert(speaker.end(), frame.speaker.begin(), frame.speaker.end());
    // The frame is already recorded when it is counted, so a limit of 3 acts on the third frame,
    // and 0 switches a limit off. Failure wins when both limits are reached at once.
    if (fail_after_frames > 0 && frame_times.size() >= fail_after_frames) {
      return platform::Verdict::OutputFailed("quorl: the test's output failed");
    }
    const bool stop = stop_after_frames > 0 && frame_times.size() >= stop_after_frames;
    return stop ? platform::Verdict::Stop() : platform::Verdict::GoOn();
  }
  void OnVideoMode(platform::VideoMode mode, platform::Ticks) override { modes.push_back(mode); }

  std::vector<platform::Ticks> frame_times;
  std::vector<std::uint64_t> frame_indices;
  std::vector<platform::SpeakerChange> speaker;
  std::vector<platform::VideoMode> modes;
  std::size_t stop_after_frames = 0;
  std::size_t fail_after_frames = 0;
};

class PcFixture : public ::testing::Test {
 protected:
  void PowerOn(const std::string& preset = "max") {
    platform::PcConfig config;
    config.costs = platform::CostsForPreset(preset).value();
    config.sink = &sink;
    config.console_fd = -1;
    Configure(config);
    driver::PowerOn(config);
  }
  virtual void Configure(platform::PcConfig&) {}
  void SetUp() override { PowerOn(); }

  RecordingSink sink;
};

}  // namespace testing_support
