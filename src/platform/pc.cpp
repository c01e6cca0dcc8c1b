#include "platform/pc.h"

namespace platform {

Pc g_pc;

namespace {

void HandFrame(Ticks edge) {
  Pc& p = g_pc;
  Frame frame;
  frame.index = p.clock.next_frame;
  frame.time = edge;
  frame.mode = p.display.mode;
  frame.pixels = p.display.plane.data();
  frame.dac = p.dac.registers.data();
  frame.text = p.display.text.data();
  frame.skipping = p.skipping;
  // Changes are stamped when the port is written, never ahead of the clock,
  // so all pending ones belong to the first frame taken.
  frame.speaker = std::span<const SpeakerChange>(p.speaker.changes);
  const bool stop = p.sink != nullptr && p.sink->OnFrame(frame);
  p.speaker.changes.clear();
  if (stop) throw BreakRequested();
}

}  // namespace

void ResetPc(const PcConfig& config) {
  Pc& p = g_pc;
  p.clock = Clock{};
  p.costs = config.costs;
  p.display.mode = VideoMode::Text03h;
  p.display.ClearGraphics();
  p.display.ClearText();
  p.dac = Dac{};
  p.dac.Load(DefaultTextPalette());
  p.speaker = PitSpeaker{};
  if (p.dos.open_fd >= 0) p.dos.Close();
  p.dos.command_tail = config.command_tail;
  p.dos.current_directory = config.dos_directory;
  p.dos.fixed_clock = config.fixed_clock;
  p.dos.first_reading_at.reset();
  p.console = Console{};
  p.console.output_fd = config.console_fd;
  p.console.ansi = config.console_ansi;
  p.heap.size_bytes = config.heap_bytes;
  p.heap.used_bytes = 0;
  p.heap.block_taken = false;
  p.sink = config.sink;
  p.skipping = false;
}

void TakeFrames() {
  Pc& p = g_pc;
  while (p.clock.now >= p.clock.next_edge) {
    const Ticks edge = p.clock.next_edge;
    p.clock.next_edge += kFramePeriodTicks;
    if (BreakPending()) throw BreakRequested();
    HandFrame(edge);
    ++p.clock.next_frame;
  }
}

void WaitForRetraceEdge() {
  Pc& p = g_pc;
  p.clock.now = p.clock.FollowingEdge();
  TakeFrames();
  // The poll sees the bit rise within one port read.
  Spend(p.costs.port_in);
}

void Delay(std::uint32_t delay_ms) { Spend(static_cast<Ticks>(delay_ms) * kTicksPerMs); }

void Out(std::uint16_t port, std::uint8_t value) {
  Pc& p = g_pc;
  Spend(p.costs.port_out);
  switch (port) {
    case 0x3C7: p.dac.SetReadIndex(value); break;
    case 0x3C8: p.dac.SetWriteIndex(value); break;
    case 0x3C9: p.dac.WriteData(value); break;
    case 0x43: p.speaker.WriteCommand(value); break;
    case 0x42: p.speaker.WriteChannel2(value, p.clock.now); break;
    case 0x61: p.speaker.WritePort61(value, p.clock.now); break;
    default: break;
  }
}

std::uint8_t In(std::uint16_t port) {
  Pc& p = g_pc;
  Spend(p.costs.port_in);
  switch (port) {
    case 0x3C9: return p.dac.ReadData();
    case 0x3DA: return p.clock.InRetrace() ? kStatusRetraceBit : 0;
    case 0x61: return p.speaker.ReadPort61();
    default: return 0xFF;
  }
}

void SetVideoMode(VideoMode mode) {
  Pc& p = g_pc;
  p.display.mode = mode;
  if (mode == VideoMode::Graphics13h) {
    p.display.ClearGraphics();
    p.dac.Load(DefaultGraphicsPalette());
  } else {
    p.display.ClearText();
    p.dac.Load(DefaultTextPalette());
  }
  if (p.sink != nullptr) p.sink->OnVideoMode(mode, p.clock.now);
}

void EndRun() {
  Pc& p = g_pc;
  if (p.sink != nullptr) p.sink->OnEnd(p.clock.now, std::span<const SpeakerChange>(p.speaker.changes));
  p.speaker.changes.clear();
}

}  // namespace platform
