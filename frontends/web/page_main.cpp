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
// The run that plays, while it plays: the page's controls act on it.
session::Session* g_run = nullptr;
session::PlayState g_state;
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
  g_run = &run;
  driver::RunOutcome ending = run.Play();
  g_run = nullptr;
  const int exit_code = run.End(std::move(ending), {});
  const platform::Frame screen = session::Session::Screen();
  g_view.TakeText(screen.text, screen.dac);
  return exit_code;
}

// The controls: each acts after the frame on show, as the window's keys do.
EMSCRIPTEN_KEEPALIVE void quorl_set_paused(int paused) {
  if (g_run != nullptr) g_run->SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void quorl_step(int frames) {
  if (g_run != nullptr) g_run->Step(frames);
}
EMSCRIPTEN_KEEPALIVE void quorl_seek_ms(double ms) {
  if (g_run != nullptr) g_run->SeekTo(static_cast<platform::Ticks>(ms * static_cast<double>(platform::kTicksPerMs)));
}
EMSCRIPTEN_KEEPALIVE void quorl_seek_by(double seconds) {
  if (g_run != nullptr) g_run->SeekBy(seconds);
}
EMSCRIPTEN_KEEPALIVE void quorl_seek_mark(int direction) {
  if (g_run != nullptr) g_run->SeekMark(direction);
}
EMSCRIPTEN_KEEPALIVE void quorl_seek_pass_start() {
  if (g_run != nullptr) g_run->SeekPassStart();
}

// The timeline as it stands: quorl_state() takes it and says whether a run
// plays; the getters read what it took.
EMSCRIPTEN_KEEPALIVE int quorl_state() {
  if (g_run == nullptr) return 0;
  g_state = g_run->State();
  return 1;
}
EMSCRIPTEN_KEEPALIVE double quorl_state_now_ms() { return static_cast<double>(g_state.now) / platform::kTicksPerMs; }
EMSCRIPTEN_KEEPALIVE double quorl_state_length_ms() {
  return static_cast<double>(g_state.length) / platform::kTicksPerMs;
}
EMSCRIPTEN_KEEPALIVE int quorl_state_paused() { return g_state.paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int quorl_state_pass() { return static_cast<int>(g_state.pass); }
EMSCRIPTEN_KEEPALIVE const char* quorl_state_scene() {
  static std::string scene;
  scene = std::string(g_state.scene);
  return scene.c_str();
}
EMSCRIPTEN_KEEPALIVE int quorl_state_marks() { return static_cast<int>(g_state.marks.size()); }
EMSCRIPTEN_KEEPALIVE double quorl_state_mark_ms(int i) {
  return static_cast<double>(g_state.marks.at(static_cast<std::size_t>(i)).time) / platform::kTicksPerMs;
}
EMSCRIPTEN_KEEPALIVE const char* quorl_state_mark_name(int i) {
  static std::string name;
  name = std::string(g_state.marks.at(static_cast<std::size_t>(i)).name);
  return name.c_str();
}

EMSCRIPTEN_KEEPALIVE int quorl_view_graphics() { return g_view.graphics() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_rgba() { return g_view.rgba(); }
EMSCRIPTEN_KEEPALIVE const platform::TextCell* quorl_view_text() { return g_view.text(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quorl_view_text_colours() { return g_view.text_colours(); }

}  // extern "C"
