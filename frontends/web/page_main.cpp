// The page's WebAssembly entry: the URL's options, a still of the title for
// the page to open on, and the run itself, which the page's script starts
// after the click that lets it play sound. The script reads the view through
// the quorl_view_* functions.

#include <emscripten.h>

#include <string>

#include "session/session.h"
#include "web/frame_view.h"
#include "web/page_player.h"
#include "web/web_options.h"

namespace {

// Where the page's script puts BIOSTEXT.DAT in the in-memory file system.
constexpr const char* kDosDirectory = "/dos";

frontends::WebOptions g_options;
frontends::FrameView g_view;
std::string g_error;

session::SessionConfig RunConfig(const std::string& command_tail) {
  session::SessionConfig config;
  config.pc.costs = g_options.Costs();
  config.pc.dos_directory = kDosDirectory;
  config.pc.command_tail = command_tail;
  config.pc.fixed_clock = g_options.demo.clock;
  config.driver.email = g_options.demo.email;
  config.preset = g_options.demo.speed;
  return config;
}

// The picture as the title scene leaves it, taken by a run of the title at
// no processor cost that shows, sounds and prints nothing.
void TakeTitleStill() {
  session::SessionConfig config = RunConfig("");
  config.pc.console_fd = -1;
  config.pc.costs = platform::CostsForPreset("max").value();
  config.until = driver::ParseTarget("greetings");
  session::Session still(std::move(config));
  still.Play();
  g_view.Take(session::Session::Screen());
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
  session::SessionConfig config = RunConfig(g_options.CommandTail());
  config.seek = g_options.demo.seek;
  config.until = g_options.demo.until;
  config.loop = g_options.CommandTail() == " -L";
  session::Session run(std::move(config));
  run.Add(std::make_unique<frontends::PagePlayer>(g_view, g_options.mute));
  const int exit_code = run.End(run.Play(), {});
  const platform::Frame screen = session::Session::Screen();
  g_view.TakeText(screen.text, screen.dac);
  return exit_code;
}

EMSCRIPTEN_KEEPALIVE int quorl_view_graphics() { return g_view.graphics() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_rgba() { return g_view.rgba(); }
EMSCRIPTEN_KEEPALIVE const platform::TextCell* quorl_view_text() { return g_view.text(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_text_colours() { return g_view.text_colours(); }

}  // extern "C"
