#pragma once
// The emulated PC that the demo's code runs on: one clock, display memory,
// the DAC, timer channel 2 with the speaker, DOS, the console and the heap.
//
// Port map: 3C7h/3C8h/3C9h DAC, 3DAh input status 1, 42h/43h timer, 61h
// speaker gate. Every port access and every unpaced operation costs the
// emulated time that the cost table gives; crossing a rising edge of the
// retrace takes a frame and hands it to the sink.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/break_flag.h"
#include "platform/console.h"
#include "platform/cost_table.h"
#include "platform/dac.h"
#include "platform/display_memory.h"
#include "platform/dos.h"
#include "platform/pit_speaker.h"
#include "platform/retrace.h"
#include "platform/runtime.h"
#include "platform/sink.h"

namespace platform {

// A DOS-era heap that holds the 64,000-byte back buffer with room to spare.
inline constexpr std::uint32_t kDefaultHeapBytes = 256 * 1024;

struct PcConfig {
  CostTable costs{};
  std::uint32_t heap_bytes = kDefaultHeapBytes;
  std::string dos_directory = ".";
  std::string command_tail;
  std::optional<TimeOfDay> fixed_clock;
  FrameSink* sink = nullptr;
  int console_fd = 1;
  bool console_ansi = false;
};

struct Pc {
  Clock clock;
  CostTable costs;
  DisplayMemory display;
  Dac dac;
  PitSpeaker speaker;
  Dos dos;
  Console console;
  Heap heap;
  FrameSink* sink = nullptr;
};

extern Pc g_pc;
inline Pc& pc() { return g_pc; }

// Powers the PC on afresh: clock at 0, text mode, heap empty.
void ResetPc(const PcConfig& config = {});

// Takes every frame whose rising edge the clock has reached.
void TakeFrames();

inline void Spend(Ticks ticks) {
  g_pc.clock.now += ticks;
  if (g_pc.clock.now >= g_pc.clock.next_edge) TakeFrames();
}

// What `count` operations of one kind cost on the emulated processor.
inline Price PriceOf(Cost cost, Ticks count = 1) { return {count * g_pc.costs[cost]}; }

// Unpaced work pays for what it does: every cost it charges comes from the
// cost table, so under --speed=max it takes no emulated time.
inline void Charge(Price price) { Spend(price.ticks); }
inline void Charge(Cost cost, Ticks count = 1) { Spend(count * g_pc.costs[cost]); }

// Advances the clock to the next rising edge of the retrace (never the edge
// of a retrace already in progress).
void WaitForRetraceEdge();

// The runtime's calibrated busy wait: paced by the clock on every preset.
void Delay(std::uint32_t delay_ms);

void Out(std::uint16_t port, std::uint8_t value);
std::uint8_t In(std::uint16_t port);

// INT 10h function 00h for modes 03h and 13h.
void SetVideoMode(VideoMode mode);

// Tells the sink why the run ended, with the speaker changes after the last
// frame (a run ended from inside a frame's delivery ends at that frame's
// edge); its answer says whether it could finish its files.
Verdict EndRun(EndReason reason);

}  // namespace platform
