// Seeking lands exactly where playing arrives: display memory, the DAC, the
// speaker, the random state and the console, at any instant, under paced
// presets and in a later pass, whether the run starts there or a viewer
// seeks back or forth while it plays.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/pass.h"
#include "platform/pc.h"
#include "session/session.h"
#include "toolkit/random.h"

namespace {

using platform::kFramePeriodTicks;
using platform::Ticks;

// What a frame shows and what stands behind it.
struct State {
  std::uint64_t picture = 0;  // display memory, the DAC and the text screen
  std::uint32_t random_seed = 0;
  bool sounding = false;      // the speaker as the frame's changes find it
  std::uint32_t reload = 0;
  std::vector<Ticks> changes;  // the frame's own changes, from its instant
  bool operator==(const State&) const = default;
};

std::uint64_t Fnv(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

State Capture(const platform::Frame& frame, platform::SpeakerChange before,
              std::span<const platform::SpeakerChange> own) {
  const platform::Pc& p = platform::g_pc;
  State state;
  std::uint64_t hash = 14695981039346656037ull;
  hash = Fnv(hash, frame.pixels, platform::kPlaneBytes);
  hash = Fnv(hash, frame.dac, platform::kDacBytes);
  hash = Fnv(hash, reinterpret_cast<const std::uint8_t*>(p.display.text.data()),
             p.display.text.size() * sizeof(platform::TextCell));
  state.picture = hash;
  state.random_seed = toolkit::RandomSeed;
  state.sounding = before.sounding;
  state.reload = before.sounding ? before.reload : 0;
  for (const auto& change : own) state.changes.push_back(frame.time - change.time);
  return state;
}

// A sink that keeps the state of chosen frames and may act on a frame.
class Probe final : public session::Sink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    ++played;
    std::span<const platform::SpeakerChange> own = frame.speaker;
    // A cut's first change is the speaker's state there, stamped a frame
    // before the frame: it is what the frame's changes find.
    if (!own.empty() && own.front().time <= frame.time - kFramePeriodTicks) {
      heard = own.front();
      own = own.subspan(1);
    }
    if (keep(frame.index)) kept[frame.index] = Capture(frame, heard, own);
    if (!frame.speaker.empty()) heard = frame.speaker.back();
    if (act) act(frame.index);
    return platform::Verdict::GoOn();
  }
  void Attach(session::Control& c) override { control = &c; }
  void OnStep(std::uint32_t pass, std::size_t step) override { steps[{pass, step}] = played; }
  bool WhilePaused() override {
    if (while_paused) while_paused();
    return true;
  }

  std::function<bool(std::uint64_t)> keep = [](std::uint64_t) { return false; };
  std::function<void(std::uint64_t)> act;
  std::function<void()> while_paused;
  std::map<std::uint64_t, State> kept;
  std::map<std::pair<std::uint32_t, std::size_t>, std::uint64_t> steps;  // the frames played before each began
  std::uint64_t played = 0;
  platform::SpeakerChange heard{};
  session::Control* control = nullptr;
};

session::SessionConfig Config(const std::string& preset, bool loop) {
  session::SessionConfig config;
  config.pc.costs = platform::CostsForPreset(preset).value();
  config.pc.dos_directory = std::filesystem::path(QUORL_FONT).parent_path().string();
  static const int kNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  config.pc.console_fd = kNull;
  config.pc.command_tail = loop ? " -L" : "";
  config.pc.fixed_clock = platform::TimeOfDay{8, 30, 15, 42};
  if (loop) config.driver.passes = 2;
  config.loop = loop;
  config.preset = preset;
  return config;
}

// The frame on show at instant t: the first taken at or after it.
std::uint64_t FrameAt(Ticks t) { return static_cast<std::uint64_t>((t + kFramePeriodTicks - 1) / kFramePeriodTicks); }

Ticks Seconds(double s) { return static_cast<Ticks>(s * static_cast<double>(platform::kTicksPerSecond)); }

struct Straight {
  std::map<std::uint64_t, State> states;
  std::map<std::pair<std::uint32_t, std::size_t>, std::uint64_t> steps;
  std::uint64_t frames = 0;
};

// Plays straight through, keeping the frames that `wanted` names, the frame
// that follows each step's start and the last frame.
Straight PlayStraight(const std::string& preset, bool loop, const std::vector<std::uint64_t>& wanted) {
  Straight straight;
  // First learn where the steps begin, then keep those frames too.
  for (int round = 0; round < 2; ++round) {
    auto probe_owner = std::make_unique<Probe>();
    Probe& probe = *probe_owner;
    std::vector<std::uint64_t> keep = wanted;
    for (const auto& [key, played] : straight.steps) keep.push_back(played + 1);
    keep.push_back(straight.frames);
    probe.keep = [keep](std::uint64_t index) { return std::find(keep.begin(), keep.end(), index) != keep.end(); };
    session::Session run(Config(preset, loop));
    run.Add(std::move(probe_owner));
    EXPECT_EQ(run.End(run.Play(), {}), 0);
    straight.states = probe.kept;
    straight.steps = probe.steps;
    straight.frames = probe.played;
  }
  return straight;
}

TEST(SessionTest, GivenASeekToAnyInstantWhenTheRunStartsThereThenItShowsWhatPlayingShowsThere) {
  struct Case {
    const char* where;
    double seconds;
  };
  // At p60: the jingle, the static, the greetings, the walk, the scan
  // behind the interlude, the rotation, in pass 1 and in pass 2 of -L.
  const Case cases[] = {
      {"mid-jingle", 1.234}, {"mid-static", 20.5}, {"mid-greetings", 50.0}, {"mid-walk", 55.9},
      {"mid-scan", 150.25},  {"mid-rotation", 235.0}, {"pass 2, mid-jingle", 253.0}, {"pass 2, mid-greetings", 302.0},
  };
  for (const std::string preset : {"p60", "486dx2-66"}) {
    const double scale = preset == "p60" ? 1.0 : driver::PassSeconds(0, preset) / driver::PassSeconds(0, "p60");
    std::vector<std::uint64_t> wanted;
    for (const Case& c : cases) wanted.push_back(FrameAt(Seconds(c.seconds * scale)));
    const Straight straight = PlayStraight(preset, true, wanted);
    wanted.push_back(straight.frames);  // the last frame
    for (std::size_t i = 0; i <= std::size(cases); ++i) {
      const bool last = i == std::size(cases);
      const std::uint64_t index = wanted[i];
      const Ticks instant = last ? static_cast<Ticks>(index) * kFramePeriodTicks : Seconds(cases[i].seconds * scale);
      const std::string where = preset + ", " + (last ? "the last frame" : cases[i].where);
      session::SessionConfig config = Config(preset, true);
      config.seek = driver::Target{driver::Target::Kind::Instant, instant};
      config.until = driver::Target{driver::Target::Kind::Instant, instant + 2 * kFramePeriodTicks};
      Probe* probe = nullptr;
      config.driver.passes = 2;
      session::Session run(std::move(config));
      auto owned = std::make_unique<Probe>();
      probe = owned.get();
      probe->keep = [](std::uint64_t played) { return played == 1; };
      run.Add(std::move(owned));
      EXPECT_EQ(run.End(run.Play(), {}), 0) << where;
      ASSERT_TRUE(probe->kept.count(1)) << where;
      ASSERT_TRUE(straight.states.count(index)) << where;
      EXPECT_EQ(probe->kept.at(1), straight.states.at(index)) << where;
    }
  }
}

TEST(SessionTest, GivenASeekToEachMarkThenTheFirstFrameIsTheOneAfterItsStepBegins) {
  const Straight straight = PlayStraight("p60", false, {});
  for (const std::string& mark : driver::MarkNames()) {
    session::SessionConfig config = Config("p60", false);
    config.seek = driver::ParseTarget(mark);
    config.until = driver::Target{driver::Target::Kind::Instant, Seconds(260.0)};
    session::Session run(std::move(config));
    auto owned = std::make_unique<Probe>();
    Probe* probe = owned.get();
    probe->keep = [](std::uint64_t played) { return played == 1; };
    probe->act = [&](std::uint64_t) { probe->control->Stop(); };
    run.Add(std::move(owned));
    run.End(run.Play(), {});
    const std::uint64_t index = straight.steps.at({1, driver::StepOfMark(mark)}) + 1;
    ASSERT_TRUE(probe->kept.count(1)) << mark;
    EXPECT_EQ(probe->kept.at(1), straight.states.at(index)) << mark;
  }
}

// A viewer's seeks while the run plays: back (the run is played again from
// power-on), forward (it runs ahead), and a step back while paused.
TEST(SessionTest, GivenSeeksWhilePlayingThenEachLandsWhereStraightPlayArrivesAndTheTimelineGoesOn) {
  const std::uint64_t back_from = FrameAt(Seconds(60.0));
  const std::uint64_t back_to = FrameAt(Seconds(12.0));
  const std::uint64_t forward_to = FrameAt(Seconds(200.0));
  const std::uint64_t step_back_to = forward_to + 9;
  const Straight straight = PlayStraight("p60", false, {back_to, forward_to, step_back_to});

  session::SessionConfig config = Config("p60", false);
  session::Session run(std::move(config));
  auto owned = std::make_unique<Probe>();
  Probe* probe = owned.get();
  std::vector<std::uint64_t> indices;
  std::vector<std::uint64_t> landings;  // what the sink heard as each seek's first frame
  int phase = 0;
  probe->keep = [&](std::uint64_t) { return true; };
  probe->act = [&](std::uint64_t index) {
    indices.push_back(index);
    session::Control& control = *probe->control;
    if (phase == 0 && index == back_from) {
      control.SeekTo(static_cast<Ticks>(back_to) * kFramePeriodTicks);
      phase = 1;
    } else if (phase == 1) {
      landings.push_back(index);
      control.SeekTo(static_cast<Ticks>(forward_to) * kFramePeriodTicks);
      phase = 2;
    } else if (phase == 2) {
      landings.push_back(index);
      phase = 3;
    } else if (phase == 3 && control.State().now >= static_cast<Ticks>(step_back_to + 1) * kFramePeriodTicks) {
      control.Step(-1);
      phase = 4;
    } else if (phase == 4) {
      landings.push_back(index);
      EXPECT_TRUE(control.State().paused);
      phase = 5;
    }
  };
  probe->while_paused = [&] {
    if (phase == 5) probe->control->Stop();
  };
  run.Add(std::move(owned));
  EXPECT_EQ(run.End(run.Play(), {}), platform::kExitBreak);
  ASSERT_EQ(landings.size(), 3u);
  // The sinks' frames follow on one by one through every cut.
  for (std::size_t i = 1; i < indices.size(); ++i) ASSERT_EQ(indices[i], indices[i - 1] + 1) << i;
  EXPECT_EQ(probe->kept.at(landings[0]), straight.states.at(back_to));
  EXPECT_EQ(probe->kept.at(landings[1]), straight.states.at(forward_to));
  EXPECT_EQ(probe->kept.at(landings[2]), straight.states.at(step_back_to));
}

}  // namespace

namespace {

// Hears the speaker: every change a frame brings, with the frame's index,
// a seek's lead-in and an end's lead-out.
class Ear final : public session::Sink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    if (frames++ == 0) first.assign(frame.speaker.begin(), frame.speaker.end());
    for (const platform::SpeakerChange& change : frame.speaker) changes.push_back({frame.index, change});
    return platform::Verdict::GoOn();
  }
  void OnLeadIn(const session::LeadIn& heard) override {
    ++lead_ins;
    shift = heard.shift;
    lead_in.assign(heard.speaker.begin(), heard.speaker.end());
    repeated = heard.repeated;
  }
  void OnLeadOut(std::span<const platform::SpeakerChange> heard) override {
    lead_out.assign(heard.begin(), heard.end());
  }
  platform::Verdict OnEnd(const platform::RunEnd& end) override {
    end_time = end.time;
    return platform::Verdict::GoOn();
  }
  std::uint64_t frames = 0;
  std::vector<std::pair<std::uint64_t, platform::SpeakerChange>> changes;
  std::vector<platform::SpeakerChange> first, lead_in, lead_out;
  int lead_ins = 0;
  Ticks shift = 0;
  std::size_t repeated = 0;
  Ticks end_time = 0;
};

bool SameChange(const platform::SpeakerChange& a, const platform::SpeakerChange& b) {
  return a.time == b.time && a.sounding == b.sounding && (!a.sounding || a.reload == b.reload);
}

void ExpectSameChanges(const std::vector<platform::SpeakerChange>& heard,
                       const std::vector<platform::SpeakerChange>& expected, const std::string& where) {
  ASSERT_EQ(heard.size(), expected.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(SameChange(heard[i], expected[i])) << where << ", " << i;
  }
}

// A clip hears, before its first frame, the speaker's changes of the run-up
// since its last second of silence; and, when it ends while the speaker
// sounds, the changes of the frame after its end.
TEST(SessionTest, GivenAClipThenItHearsTheSoundBeforeItsStartAndJustAfterItsEnd) {
  const auto play = [](std::optional<double> seek_s, double until_s) {
    session::SessionConfig config = Config("p60", true);
    if (seek_s) config.seek = driver::Target{driver::Target::Kind::Instant, Seconds(*seek_s)};
    if (seek_s) config.until = driver::Target{driver::Target::Kind::Instant, Seconds(until_s)};
    session::Session run(std::move(config));
    auto owned = std::make_unique<Ear>();
    Ear* ear = owned.get();
    run.Add(std::move(owned));
    EXPECT_EQ(run.End(run.Play(), {}), 0);
    return std::move(*ear);
  };
  const Ear straight = play(std::nullopt, 0);
  EXPECT_EQ(straight.lead_ins, 0);
  EXPECT_TRUE(straight.lead_out.empty());
  // The changes that frames [from, to] of the straight run carry, `shift` earlier.
  const auto carried = [&](std::uint64_t from, std::uint64_t to, Ticks shift) {
    std::vector<platform::SpeakerChange> out;
    for (const auto& [index, change] : straight.changes) {
      if (index < from || index > to) continue;
      out.push_back(change);
      out.back().time -= shift;
    }
    return out;
  };
  std::uint64_t pass_two = 0;  // the first frame of pass 2 with a change
  for (const auto& [index, change] : straight.changes) {
    if (change.time > Seconds(60.0)) {
      pass_two = index;
      break;
    }
  }
  ASSERT_NE(pass_two, 0u);
  struct Case {
    const char* where;
    double seek_s, until_s;
    bool after_silence;  // the lead-in starts after a second's silence
  };
  // The jingle's rows have gaps under a second; pass 2's jingle follows
  // minutes of silence.
  const Case cases[] = {{"mid-tone to mid-tone", 0.3, 0.6, false},
                        {"a row's gap to mid-tone", 1.0, 1.5, false},
                        {"after the jingle", 2.9, 3.4, false},
                        {"silent", 33.0, 33.5, true},
                        {"pass 2, mid-tone", 253.5, 254.0, true}};
  for (const Case& c : cases) {
    const Ear ear = play(c.seek_s, c.until_s);
    const std::uint64_t landing = FrameAt(Seconds(c.seek_s)), end = FrameAt(Seconds(c.until_s));
    ASSERT_EQ(ear.lead_ins, 1) << c.where;
    EXPECT_EQ(ear.shift, static_cast<Ticks>(landing - 1) * kFramePeriodTicks) << c.where;
    const std::vector<platform::SpeakerChange> expected =
        carried(c.after_silence ? pass_two : 0, landing - 1, ear.shift);
    ExpectSameChanges(ear.lead_in, expected, std::string(c.where) + ", lead-in");
    // The first frame still tells a sounding speaker's state at instant 0.
    const bool sounding = !expected.empty() && expected.back().sounding;
    EXPECT_EQ(ear.repeated, sounding ? 1u : 0u) << c.where;
    if (sounding) {
      ASSERT_FALSE(ear.first.empty()) << c.where;
      platform::SpeakerChange state = expected.back();
      state.time = 0;
      EXPECT_TRUE(SameChange(ear.first.front(), state)) << c.where;
    }
    EXPECT_EQ(ear.end_time, static_cast<Ticks>(end) * kFramePeriodTicks - ear.shift) << c.where;
    // The run goes on unseen for them when the speaker sounds or has just
    // changed at the end.
    const std::vector<platform::SpeakerChange> before_end = carried(0, end, 0);
    const bool runs_on = (!before_end.empty() && before_end.back().sounding) || !carried(end, end, 0).empty();
    const std::vector<platform::SpeakerChange> after = carried(end + 1, end + 1, ear.shift);
    ExpectSameChanges(ear.lead_out, runs_on ? after : std::vector<platform::SpeakerChange>{},
                      std::string(c.where) + ", lead-out");
  }
}

}  // namespace

namespace {

// Without --clock the DOS clock is the host's, read once: a seek back plays
// the same run again, the greetings' stars where they were.
TEST(SessionTest, GivenNoFixedClockWhenSeekingBackThenTheRunIsPlayedAgainAsItWas) {
  const std::uint64_t back_from = FrameAt(Seconds(58.0));
  const std::uint64_t back_to = FrameAt(Seconds(50.0));
  session::SessionConfig config = Config("p60", false);
  config.pc.fixed_clock.reset();
  session::Session run(std::move(config));
  auto owned = std::make_unique<Probe>();
  Probe* probe = owned.get();
  std::optional<std::uint64_t> landing;
  probe->keep = [](std::uint64_t) { return true; };
  probe->act = [&](std::uint64_t index) {
    if (index == back_from) probe->control->SeekTo(static_cast<Ticks>(back_to) * kFramePeriodTicks);
    if (index == back_from + 1) {
      landing = index;
      probe->control->Stop();
    }
  };
  run.Add(std::move(owned));
  run.End(run.Play(), {});
  ASSERT_TRUE(landing.has_value());
  EXPECT_EQ(probe->kept.at(*landing), probe->kept.at(back_to));
}

}  // namespace

namespace {

// A recorder's say at the end: its report, and whether its file failed.
class Reporter final : public session::Sink {
 public:
  Reporter(session::Report report, bool fails) : report_(std::move(report)), fails_(fails) {}
  platform::Verdict OnFrame(const platform::Frame&) override { return platform::Verdict::GoOn(); }
  platform::Verdict OnEnd(const platform::RunEnd&) override {
    return fails_ ? platform::Verdict::OutputFailed("quorl: why the second failed") : platform::Verdict::GoOn();
  }
  session::Report TakeReport() override { return std::exchange(report_, {}); }

 private:
  session::Report report_;
  bool fails_ = false;
};

// The end prints the run's line, then every sink's failure and report in
// the sinks' order, once; a file that could not be written fails a
// completed run.
TEST(SessionTest, GivenRecordersThatReportWhenTheRunEndsThenTheirLinesComeInTheirOrderAndAFailureGivesThree) {
  using Kind = session::Report::Kind;
  struct Case {
    bool second_fails;
    platform::EndReason reason;
    int exit_code;
  };
  const Case cases[] = {
      {false, platform::EndReason::Completed, 0},
      {true, platform::EndReason::Completed, 3},
      {true, platform::EndReason::BrokenInto, platform::kExitBreak},
  };
  for (const Case& c : cases) {
    session::SessionConfig config = Config("max", false);
    config.until = driver::ParseTarget("greetings");
    session::Session run(std::move(config));
    run.Add(std::make_unique<Reporter>(session::Report{Kind::Written, {"quorl: wrote a.mkv (0:38.0)"}}, false));
    run.Add(std::make_unique<Reporter>(session::Report{c.second_fails ? Kind::NotWritten : Kind::Written,
                                                       {"quorl: the second", "quorl: its second line"}},
                                       c.second_fails));
    driver::RunOutcome ending = run.Play();
    ending.reason = c.reason;
    ending.exit_code = c.reason == platform::EndReason::Completed ? 0 : platform::kExitBreak;
    ending.line = c.reason == platform::EndReason::BrokenInto ? "quorl: why it ended" : "";
    testing::internal::CaptureStderr();
    const int exit_code = run.End(ending, {});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, c.exit_code);
    // A sink's failure comes with its own report, before it, never after
    // the other sinks' lines.
    const std::string lines = std::string("quorl: wrote a.mkv (0:38.0)\n") +
                              (c.second_fails ? "quorl: why the second failed\n" : "") +
                              "quorl: the second\nquorl: its second line\n";
    EXPECT_EQ(said, (ending.line.empty() ? "" : ending.line + "\n") + lines);
  }
}

}  // namespace
