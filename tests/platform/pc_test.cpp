/*
 * Drives the emulated PC through its ports, its clock and its BIOS-like calls, and checks what a
 * program and a recording sink would observe. Time is a tick counter in g_pc that moves when work
 * is charged, spent or waited for; each frame edge it crosses hands a frame to the sink, which can
 * end the run. Other tests cover the palette, the speaker's timestamped changes and the
 * single-block heap.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pc.h"
#include "support/pc_fixture.h"

namespace {

using platform::g_pc;
using platform::In;
using platform::Out;
class PcTest : public testing_support::PcFixture {};

TEST_F(PcTest, GivenDacWriteIndexWhenSixDataWritesThenTwoRegistersFilledAndIndexAdvanced) {
  // Port 3C8h sets the write index and 3C7h the read index. Three data accesses make up one
  // register, so six writes fill entries 10 and 11 without setting the index again.
  Out(0x3C8, 10);
  for (int v = 1; v <= 6; ++v) Out(0x3C9, static_cast<std::uint8_t>(v));
  Out(0x3C7, 10);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(In(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(PcTest, GivenDacDataAbove63WhenWrittenThenLowSixBitsKept) {
  Out(0x3C8, 0);
  // Masked with 3Fh, FFh becomes 3Fh and 40h becomes 0, so large values wrap rather than saturate.
  Out(0x3C9, 0xFF);
  Out(0x3C9, 0x40);
  Out(0x3C9, 0x3F);
  Out(0x3C7, 0);
  EXPECT_EQ(In(0x3C9), 0x3F);
  EXPECT_EQ(In(0x3C9), 0x00);
  EXPECT_EQ(In(0x3C9), 0x3F);
}

TEST_F(PcTest, GivenModeSetsWhenEnteredThenBiosPalettesLoadedAndMemoryCleared) {
  g_pc.display.plane[5] = 9;
  platform::SetVideoMode(platform::VideoMode::Graphics13h);
  // Registers are stored as red, green, blue triples, so entry n starts at 3 * n and its blue is
  // at 3 * n + 2.
  EXPECT_EQ(g_pc.display.plane[5], 0);
  // Entry 1 is blue, 248..255 black, 31 white in the mode 13h palette.
  EXPECT_EQ(g_pc.dac.registers[3 * 1 + 2], 42);
  EXPECT_EQ(g_pc.dac.registers[3 * 31], 63);
  EXPECT_EQ(g_pc.dac.registers[3 * 250], 0);
  platform::SetVideoMode(platform::VideoMode::Text03h);
  // Text mode: entry 20 (14h) is brown, entries from 64 up are black.
  EXPECT_EQ(g_pc.dac.registers[3 * 20 + 1], 21);
  EXPECT_EQ(g_pc.dac.registers[3 * 100], 0);
  // Text colours reach the DAC through a mapping: colour 6 uses entry 14h, the brown checked
  // above, and colour 15 uses entry 3Fh.
  EXPECT_EQ(platform::TextColourDacEntry(6), 0x14);
  EXPECT_EQ(platform::TextColourDacEntry(15), 0x3F);
  EXPECT_EQ(sink.modes, (std::vector<platform::VideoMode>{platform::VideoMode::Graphics13h,
                                                          platform::VideoMode::Text03h}));
}

TEST_F(PcTest, GivenClockWhenRetraceBitReadThenSetOnlyForFirstTwoLinesOfEachFrame) {
  struct Case {
    platform::Ticks at;
    int bit;
  };
  // The retrace span includes its first tick and excludes its last bound, and the pattern repeats
  // from each multiple of the frame period.
  const Case cases[] = {{0, 8},
                        {platform::kRetraceTicks - 1, 8},
                        {platform::kRetraceTicks, 0},
                        {platform::kFramePeriodTicks - 1, 0},
                        {platform::kFramePeriodTicks, 8},
                        {5 * platform::kFramePeriodTicks + 100, 8}};
  for (const Case& c : cases) {
    g_pc.clock.now = c.at;
    EXPECT_EQ(In(0x3DA) & 0x08, c.bit) << "at " << c.at;
  }
}

TEST_F(PcTest, GivenWaitCalledInsideRetraceWhenItReturnsThenAtTheFollowingEdge) {
  // The clock starts at 0, itself an edge with the retrace bit set, yet the wait runs a whole
  // period. Returning at once inside a retrace would let a loop draw several frames in one.
  platform::WaitForRetraceEdge();
  EXPECT_EQ(g_pc.clock.now, platform::kFramePeriodTicks);
  // Called at the very edge, inside the retrace that just began.
  platform::WaitForRetraceEdge();
  EXPECT_EQ(g_pc.clock.now, 2 * platform::kFramePeriodTicks);
  g_pc.clock.now += platform::kRetraceTicks / 2;
  platform::WaitForRetraceEdge();
  EXPECT_EQ(g_pc.clock.now, 3 * platform::kFramePeriodTicks);
}

TEST_F(PcTest, GivenTimePassesWhenEdgesCrossedThenOneFramePerEdgeInOrder) {
  platform::Spend(3 * platform::kFramePeriodTicks + 5);
  ASSERT_EQ(sink.frame_times.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Frame numbers start at 1 because the edge at tick 0 is not handed to the sink.
    EXPECT_EQ(sink.frame_indices[i], i + 1);
    EXPECT_EQ(sink.frame_times[i], static_cast<platform::Ticks>(i + 1) * platform::kFramePeriodTicks);
  }
}

TEST_F(PcTest, GivenDelayWhenTenSecondsThenClockAdvancedByExactlyTenSeconds) {
  platform::Delay(10000);
  EXPECT_EQ(g_pc.clock.now, 10 * platform::kTicksPerSecond);
  // 10 s at 70.086 Hz is 700 frames (700.86).
  EXPECT_EQ(sink.frame_times.size(), 700u);
}

TEST_F(PcTest, GivenP60WhenWorkChargedThenTheClockAdvancesByTheTablesPrices) {
  using platform::Cost;
  using platform::PriceOf;
  PowerOn("p60");
  struct Case {
    platform::Price price;
    platform::Ticks ticks;
  };
  // An integer step is 839 ticks, a word store 1,678, a real add 50,350.
  const Case cases[] = {
      {PriceOf(Cost::IntOp), 839},
      {PriceOf(Cost::WordStore, 32000), 32000 * 1678},
      {PriceOf(Cost::RealAdd) + 3 * PriceOf(Cost::IntOp, 2), 50350 + 6 * 839},
      // A quarter step per byte: the quarter is taken of the whole sum.
      {PriceOf(Cost::IntOp, 771) / 4, 161717},
  };
  for (const Case& c : cases) {
    // Differences are compared because the clock keeps running from one case to the next.
    const platform::Ticks before = g_pc.clock.now;
    platform::Charge(c.price);
    EXPECT_EQ(g_pc.clock.now - before, c.ticks);
  }
  const platform::Ticks before = g_pc.clock.now;
  platform::Charge(Cost::PixelStore, 5);
  EXPECT_EQ(g_pc.clock.now - before, 5 * 9231);
}

TEST_F(PcTest, GivenChargedWorkWhenItCrossesAnEdgeThenTheFrameIsTakenAtTheEdge) {
  const platform::Ticks period = platform::kFramePeriodTicks;
  // One charge stays just short of the first edge. The next charge, of three, crosses two edges at
  // once, and each frame must carry its edge's time, not the time at which the charge ends.
  g_pc.costs[platform::Cost::IntOp] = period / 2 + 1;
  platform::Charge(platform::Cost::IntOp);
  EXPECT_TRUE(sink.frame_times.empty());
  platform::Charge(platform::Cost::IntOp, 3);
  EXPECT_EQ(sink.frame_times, (std::vector<platform::Ticks>{period, 2 * period}));
  EXPECT_EQ(g_pc.clock.now, 4 * (period / 2 + 1));
}

TEST_F(PcTest, GivenSinkAsksToStopWhenFrameTakenThenBreakRequested) {
  // The wait of 1000 ms would span about 70 frames, so a count of 2 shows that the exception cut
  // it short.
  sink.stop_after_frames = 2;
  EXPECT_THROW(platform::Delay(1000), platform::BreakRequested);
  EXPECT_EQ(sink.frame_times.size(), 2u);
}

TEST_F(PcTest, GivenPendingBreakWhenNextFrameComesThenBreakRequested) {
  platform::RequestBreak();
  EXPECT_THROW(platform::WaitForRetraceEdge(), platform::BreakRequested);
  platform::ClearBreak();
}

// A recording ends where the clock stands: a run that ends inside a long
// wait must not have its sound run on to the wait's end.
TEST_F(PcTest, GivenALongDelayWhenTheRunEndsAtAFrameThenTheClockStandsAtThatEdge) {
  const platform::Ticks period = platform::kFramePeriodTicks;
  struct Case {
    const char* name;
    std::size_t stop_after_frames;
    std::size_t fail_after_frames;
    bool break_before;
    std::size_t frames_handed;
  };
  const Case cases[] = {
      {"a break pending", 0, 0, true, 0},
      {"the sink asks to stop", 3, 0, false, 3},
      {"the sink's output fails", 0, 3, false, 3},
  };
  for (const Case& c : cases) {
    PowerOn();
    // Drops the frames recorded by the previous case, so that the count below belongs to this one.
    sink = {};
    sink.stop_after_frames = c.stop_after_frames;
    sink.fail_after_frames = c.fail_after_frames;
    // 5 ms is less than one frame, so the long wait starts between edges and no frame has been
    // handed over yet.
    platform::Delay(5);
    if (c.break_before) platform::RequestBreak();
    bool ended = false;
    try {
      platform::Delay(10'000);
    } catch (const platform::BreakRequested&) {
      ended = true;
    } catch (const platform::SinkFailed&) {
      ended = true;
    }
    platform::ClearBreak();
    ASSERT_TRUE(ended) << c.name;
    EXPECT_EQ(sink.frame_times.size(), c.frames_handed) << c.name;
    // The edge at which the run ended: the one not handed after a break, the
    // one whose frame answered otherwise.
    EXPECT_EQ(g_pc.clock.now, static_cast<platform::Ticks>(std::max<std::size_t>(c.frames_handed, 1)) * period)
        << c.name;
  }
}

TEST_F(PcTest, GivenSpeakerWhenTimerAndGateProgrammedThenChangesStampedAtTheirInstants) {
  // B6h selects timer 2 with the low byte first, then the high byte. 3Ch and 04h make 043Ch, which
  // is a reload of 1084.
  Out(0x43, 0xB6);
  Out(0x42, 0x3C);
  Out(0x42, 0x04);
  EXPECT_TRUE(sink.speaker.empty() && g_pc.speaker.changes.empty()) << "gate still closed";
  g_pc.clock.now = 1000;
  // Bits 0 and 1 of port 61h together open the gate. Reading the port first preserves its other
  // bits.
  Out(0x61, static_cast<std::uint8_t>(In(0x61) | 3));
  g_pc.clock.now = 2000;
  Out(0x61, static_cast<std::uint8_t>(In(0x61) & 0xFC));
  ASSERT_EQ(g_pc.speaker.changes.size(), 2u);
  EXPECT_EQ(g_pc.speaker.changes[0].time, 1000);
  EXPECT_EQ(g_pc.speaker.changes[0].reload, 1084u);
  EXPECT_TRUE(g_pc.speaker.changes[0].sounding);
  EXPECT_EQ(g_pc.speaker.changes[1].time, 2000);
  EXPECT_FALSE(g_pc.speaker.changes[1].sounding);
  EXPECT_EQ(In(0x61) & 0xFC, 0x30) << "the other bits of 61h keep their values";
}

TEST_F(PcTest, GivenCountZeroWhenWrittenToTimerTwoThenItCountsAs65536) {
  Out(0x43, 0xB6);
  Out(0x42, 0x3C);
  Out(0x42, 0x04);
  Out(0x61, static_cast<std::uint8_t>(In(0x61) | 3));
  g_pc.clock.now = 1000;
  Out(0x43, 0xB6);
  Out(0x42, 0x00);
  Out(0x42, 0x00);
  // Reprogramming an open speaker adds one change, not one per port write: the first entry is the
  // gate opening and the second is the completed zero count.
  ASSERT_EQ(g_pc.speaker.changes.size(), 2u);
  EXPECT_EQ(g_pc.speaker.changes[0].reload, 1084u);
  EXPECT_EQ(g_pc.speaker.changes[1].time, 1000);
  EXPECT_EQ(g_pc.speaker.changes[1].reload, 65536u);
  EXPECT_TRUE(g_pc.speaker.changes[1].sounding);
}

TEST_F(PcTest, GivenOnlyOneGateBitWhenSetThenSpeakerSilent) {
  // 31h sets only bit 0 and 32h only bit 1, both with the port's usual 30h.
  Out(0x61, 0x31);
  Out(0x61, 0x32);
  EXPECT_TRUE(g_pc.speaker.changes.empty());
}

TEST_F(PcTest, GivenHeapTooSmallWhenBackBufferAllocatedThenError203) {
  // One byte short of the 64000 that a 320 by 200 buffer needs, which tests the exact limit.
  g_pc.heap.size_bytes = 63999;
  try {
    g_pc.heap.Allocate(64000);
    FAIL() << "no fault";
  } catch (const platform::RuntimeFault& fault) {
    EXPECT_EQ(fault.code(), 203);
    // Searching backwards from position 0 can match only there, so this checks the prefix and
    // leaves the address after it free.
    EXPECT_EQ(fault.Report().rfind("Runtime error 203 at ", 0), 0u);
  }
}

TEST_F(PcTest, GivenHeapWhenBlockReleasedAndTakenAgainThenSameMemoryWithItsContents) {
  std::uint8_t* first = g_pc.heap.Allocate(64000);
  first[100] = 77;
  g_pc.heap.Release(64000);
  std::uint8_t* second = g_pc.heap.Allocate(64000);
  EXPECT_EQ(first, second);
  // A later user of the block sees the old bytes, so code must not expect cleared memory.
  EXPECT_EQ(second[100], 77);
  EXPECT_THROW(g_pc.heap.Allocate(64000), platform::RuntimeFault) << "only one block at a time";
}

}  // namespace
