// The page's WebAssembly entry: the URL's options, a still of the title for
// the page to open on, and the run itself, which the page's script starts
// after the click that lets it play sound. The script reads the view through
// the quorl_view_* functions.

#include <emscripten.h>

#include <string>

#include "driver/driver.h"
#include "platform/pc.h"
#include "web/frame_view.h"
#include "web/page_player.h"
#include "web/web_options.h"

namespace {

// Where the page's script puts BIOSTEXT.DAT in the in-memory file system.
constexpr const char* kDosDirectory = "/dos";

frontends::WebOptions g_options;
frontends::FrameView g_view;
std::string g_error;

platform::PcConfig PowerOnConfig(const std::string& command_tail, platform::FrameSink* sink) {
  platform::PcConfig config;
  config.costs = g_options.Costs();
  config.dos_directory = kDosDirectory;
  config.command_tail = command_tail;
  config.fixed_clock = g_options.demo.clock;
  config.sink = sink;
  return config;
}

// The picture as the title scene leaves it, taken by a run of the title at
// no processor cost that shows, sounds and prints nothing.
void TakeTitleStill() {
  platform::PcConfig config = PowerOnConfig("", nullptr);
  config.console_fd = -1;
  config.costs = platform::CostsForPreset("max").value();
  driver::PowerOn(config);
  driver::DriverSettings settings;
  settings.play_costs = platform::g_pc.costs;
  settings.on_dump_point = [](std::uint32_t, std::string_view name) {
    if (name != "title") return platform::Verdict::GoOn();
    const platform::Pc& p = platform::g_pc;
    platform::Frame frame;
    frame.mode = p.display.mode;
    frame.pixels = p.display.plane.data();
    frame.dac = p.dac.registers.data();
    frame.text = p.display.text.data();
    g_view.Take(frame);
    return platform::Verdict::Stop();
  };
  try {
    driver::RunDriver(settings);
  } catch (const platform::RuntimeFault&) {
  } catch (const platform::BreakRequested&) {
  }
}

}  // namespace

extern "C" {

// Sets one URL parameter, given as bytes and lengths so that a NUL in a
// value reaches the value's rules (a value_length below 0: no value).
// Returns nullptr when set, "" when the parameter is not the page's (the
// page ignores it), or the line that says what is wrong.
EMSCRIPTEN_KEEPALIVE const char* quorl_set_option(const char* name, int name_length, const char* value,
                                                  int value_length) {
  const std::string_view option(name, static_cast<std::size_t>(name_length));
  if (!frontends::IsWebOption(frontends::WebEntry::Page, option)) return "";
  g_error = frontends::SetWebOption(
      g_options, frontends::WebEntry::Page, option,
      value_length >= 0 ? std::optional<std::string_view>(std::string_view(value, static_cast<std::size_t>(value_length)))
                        : std::nullopt);
  return g_error.empty() ? nullptr : g_error.c_str();
}

// True when a still of the title is in the view.
EMSCRIPTEN_KEEPALIVE int quorl_take_still() {
  TakeTitleStill();
  return g_view.graphics() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int quorl_muted() { return g_options.mute ? 1 : 0; }

// Plays the demo from power-on; returns its exit code. The view ends on the
// text screen, where the console's lines are.
EMSCRIPTEN_KEEPALIVE int quorl_run() {
  driver::DriverSettings settings;
  frontends::PagePlayer player(g_view, settings, g_options.mute);
  frontends::PageSink sink(player);
  const platform::PcConfig config = PowerOnConfig(g_options.CommandTail(), &sink);
  driver::PowerOn(config);
  settings.email = g_options.demo.email;
  settings.start_step = g_options.demo.start_step;
  settings.play_costs = config.costs;
  settings.on_step = [&player](std::uint32_t pass, std::size_t) { player.OnStep(pass); };

  const driver::RunOutcome ending = driver::PlayToTheEnd(settings);
  platform::EndRun(ending.reason);
  platform::Pc& p = platform::g_pc;
  if (!ending.line.empty()) p.console.WriteLine(p.display, ending.line);
  g_view.TakeText(p.display.text.data(), p.dac.registers.data());
  return ending.exit_code;
}

EMSCRIPTEN_KEEPALIVE int quorl_view_graphics() { return g_view.graphics() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_rgba() { return g_view.rgba(); }
EMSCRIPTEN_KEEPALIVE const platform::TextCell* quorl_view_text() { return g_view.text(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_text_colours() { return g_view.text_colours(); }

}  // extern "C"
