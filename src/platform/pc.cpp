#include "platform/pc.h"

#include <optional>

namespace platform {

Pc g_pc;

namespace {

// The edge of the frame in the sink's hands, while it is.
std::optional<Ticks> g_handing_edge;

void HandFrame(Ticks edge) {
  Pc& p = g_pc;
  Frame frame;
  frame.index = p.clock.next_frame;
  frame.time = edge;
  frame.mode = p.display.mode;
  frame.pixels = p.display.plane.data();
  frame.dac = p.dac.registers.data();
  frame.text = p.display.text.data();
  // Changes are stamped when the port is written, never ahead of the clock,
  // so all pending ones belong to the first frame taken.
  frame.speaker = std::span<const SpeakerChange>(p.speaker.changes);
  if (p.sink == nullptr) {
    p.speaker.changes.clear();
    return;
  }
  g_handing_edge = edge;
  Verdict verdict = p.sink->OnFrame(frame);
  g_handing_edge.reset();
  p.speaker.changes.clear();
  if (verdict.go_on()) return;
  // The run ends at this edge: the rest of the work that crossed it never
  // happens, so nothing is heard after the last picture.
  p.clock.now = edge;
  if (verdict.kind == Verdict::Kind::Stop) throw BreakRequested();
  throw SinkFailed(std::move(verdict.message));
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
  p.dos = Dos{};
  p.dos.command_tail = config.command_tail;
  p.dos.current_directory = config.dos_directory;
  p.dos.fixed_clock = config.fixed_clock;
  p.console = Console{};
  p.console.output_fd = config.console_fd;
  p.console.ansi = config.console_ansi;
  p.heap = Heap(config.heap_bytes);
  p.sink = config.sink;
}

void TakeFrames() {
  Pc& p = g_pc;
  while (p.clock.now >= p.clock.next_edge) {
    const Ticks edge = p.clock.next_edge;
    p.clock.next_edge += kFramePeriodTicks;
    if (BreakPending()) {
      p.clock.now = edge;
      throw BreakRequested();
    }
    HandFrame(edge);
    ++p.clock.next_frame;
  }
}

void WaitForRetraceEdge() {
  Pc& p = g_pc;
  p.clock.now = p.clock.FollowingEdge();
  TakeFrames();
  // The poll sees the bit rise within one port read.
  Charge(Cost::PortIn);
}

void Delay(std::uint32_t delay_ms) { Spend(static_cast<Ticks>(delay_ms) * kTicksPerMs); }

void Out(std::uint16_t port, std::uint8_t value) {
  Pc& p = g_pc;
  Charge(Cost::PortOut);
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
  Charge(Cost::PortIn);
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

Verdict EndRun(EndReason reason) {
  Pc& p = g_pc;
  Verdict verdict;
  // A run ended from inside a sink's frame (a display lost under the
  // window) ends at that frame's edge, as a verdict that stops it would.
  if (g_handing_edge) p.clock.now = *g_handing_edge;
  g_handing_edge.reset();
  if (p.sink != nullptr) verdict = p.sink->OnEnd({p.clock.now, std::span<const SpeakerChange>(p.speaker.changes), reason});
  p.speaker.changes.clear();
  return verdict;
}

}  // namespace platform
