// quorl: plays the demo on the emulated PC in a window, in the terminal or
// headless, with dumps and recordings on request.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/abrupt_end.h"
#include "common/advice.h"
#include "common/break_signals.h"
#include "common/command_line.h"
#include "common/frontend.h"
#include "common/install_paths.h"
#include "common/tee_sink.h"
#include "modules/version.h"
#include "driver/driver.h"
#include "host/dumps.h"
#include "host/output_file.h"
#include "platform/pc.h"

namespace {


void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

[[maybe_unused]] bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::unique_ptr<frontends::Frontend> ChooseFrontend(const frontends::FrontendSettings& options,
                                                    frontends::FrontendKind& kind, std::string& error) {
  using frontends::FrontendKind;
  if (options.kind) {
    kind = *options.kind;
    if (kind == FrontendKind::Window) return frontends::MakeWindowFrontend(options, error);
    if (kind == FrontendKind::Terminal) return frontends::MakeTerminalFrontend(options, error);
    return nullptr;
  }
#ifdef QUORL_HAVE_SDL2
  if (DisplayAvailable()) {
    std::string window_error;
    if (auto window = frontends::MakeWindowFrontend(options, window_error)) {
      kind = FrontendKind::Window;
      return window;
    }
  }
#endif
  if (::isatty(STDOUT_FILENO) != 0) {
    std::string terminal_error;
    if (auto terminal = frontends::MakeTerminalFrontend(options, terminal_error)) {
      kind = FrontendKind::Terminal;
      return terminal;
    }
  }
  kind = FrontendKind::Headless;
  return nullptr;
}

// The one place where a run ends, whatever ended it: the sinks hear how,
// the front ends close, the last lines are printed, then the hint that
// follows the demo's own font failures. Gives the exit code.
int EndTheRun(driver::RunOutcome ending, frontends::TeeSink& sinks, const std::string& hint) {
  platform::Verdict finished;
  try {
    finished = platform::EndRun(ending.reason);
  } catch (const std::exception& failure) {
    finished = platform::Verdict::OutputFailed(std::string("quorl: ") + failure.what());
  }
  sinks.Close();
  if (!ending.line.empty()) {
    bool to_stderr = !ending.on_console;
    if (!to_stderr) {
      try {
        platform::g_pc.console.WriteLine(platform::g_pc.display, ending.line);
      } catch (const platform::RuntimeFault&) {
        to_stderr = true;
      } catch (const platform::BreakRequested&) {
        to_stderr = false;  // a break cut the report short
      }
    }
    if (to_stderr) ErrorLine(ending.line);
  }
  if (!hint.empty()) ErrorLine(hint);
  if (finished.kind == platform::Verdict::Kind::OutputFailed) {
    for (std::size_t at = 0; at <= finished.message.size();) {
      const std::size_t end = std::min(finished.message.find('\n', at), finished.message.size());
      ErrorLine(finished.message.substr(at, end - at));
      at = end + 1;
    }
    if (ending.reason == platform::EndReason::Completed) ending.exit_code = driver::kExitOutputFailure;
  }
  return ending.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  frontends::InstallBreakSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const frontends::CommandLine command_line = frontends::ParseCommandLine(arguments);
  if (!command_line.error.empty()) {
    ErrorLine(command_line.error);
    return 2;
  }
  const driver::Options& options = command_line.demo;
  const frontends::FrontendSettings& frontend_settings = command_line.frontend;
  if (const std::string mistake = frontends::CheckCommandLine(command_line); !mistake.empty()) {
    ErrorLine(mistake);
    return 2;
  }
  if (command_line.help || command_line.version) {
    const std::string text = command_line.help ? frontends::CommandLineHelp() : frontends::VersionText();
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      if (platform::BreakPending()) return platform::kExitBreak;
      ErrorLine("quorl: cannot write to standard output");
      return platform::kErrorDiskWrite;
    }
    return 0;
  }

  struct stat info {};
  if (::stat(options.dos_directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    ErrorLine("quorl: bad value for --dos-dir: '" + options.dos_directory + "' is not a directory");
    return 2;
  }
  const frontends::DosDirectoryChoice dos_directory = frontends::ChooseDosDirectory(
      options.dos_directory_given ? std::optional(options.dos_directory) : std::nullopt);
  // Nothing the run writes may replace the demo's own font.
  platform::Dos dos;
  dos.current_directory = dos_directory.directory;
  if (const auto font = dos.Resolve("BIOSTEXT.DAT")) {
    for (const auto& [option, path] : {std::pair{"wav", frontend_settings.wav_path},
                                       std::pair{"record", frontend_settings.record_path}}) {
      if (path && host::SameFile(*path, *font)) {
        ErrorLine(std::string("quorl: bad value for --") + option + ": '" + *path +
                  "' is the demo's font; choose another file name");
        return 2;
      }
    }
  }
  if (options.dump_directory) {
    const std::string error = host::PrepareOutputDirectory(*options.dump_directory);
    if (!error.empty()) {
      ErrorLine(error);
      return 2;
    }
  }

  std::string error;
  frontends::FrontendKind kind = frontends::FrontendKind::Headless;
  auto frontend = ChooseFrontend(frontend_settings, kind, error);
  if (!frontend && kind != frontends::FrontendKind::Headless) {
    ErrorLine(error);
    return 2;
  }
  auto recorders = frontends::MakeRecorders(frontend_settings, options.start_step, options.speed,
                                            kind == frontends::FrontendKind::Headless, error);
  if (!recorders && !error.empty()) {
    if (frontend) frontend->Close();
    ErrorLine(error);
    return 2;
  }
  for (const std::string& note : frontends::StartNotes(command_line)) ErrorLine(note);
  if (kind == frontends::FrontendKind::Headless) {
    if (const std::string notice = frontends::HeadlessNotice(command_line, dos_directory.directory); !notice.empty()) {
      ErrorLine(notice);
    }
  }
  // The front end first: at the end of the run it gives a terminal back
  // before the recorders say what they wrote.
  frontends::TeeSink sinks;
  sinks.Add(std::move(frontend));
  sinks.Add(std::move(recorders));

  platform::PcConfig config;
  config.costs = platform::CostsForPreset(options.speed).value();
  config.heap_bytes = options.heap_bytes;
  config.dos_directory = dos_directory.directory;
  config.command_tail = options.CommandTail();
  config.fixed_clock = options.clock;
  config.sink = sinks.empty() ? nullptr : &sinks;
  config.console_fd = STDOUT_FILENO;
  config.console_ansi = ::isatty(STDOUT_FILENO) != 0;
  driver::PowerOn(config);

  driver::DriverSettings settings;
  settings.email = options.email;
  settings.passes = options.passes;
  settings.start_step = options.start_step;
  settings.on_step = [&](std::uint32_t pass, std::size_t step) { sinks.OnStep(pass, step); };
  settings.play_costs = config.costs;
  bool font_missing = false;
  settings.on_font_missing = [&font_missing] { font_missing = true; };
  settings.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (!options.dump_directory) return platform::Verdict::GoOn();
    std::string failure = host::WriteDump(*options.dump_directory, pass, name);
    return failure.empty() ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(std::move(failure));
  };

  // A display connection that breaks inside the X library cannot unwind
  // through the demo: the window ends the run from where it stands.
  frontends::SetAbruptEnd([&sinks](const std::string& line) {
    return EndTheRun({platform::EndReason::BrokenInto, platform::kExitBreak, line, false, {}}, sinks, {});
  });
  driver::RunOutcome ending = driver::PlayToTheEnd(settings);
  frontends::SetAbruptEnd(nullptr);
  std::string hint;
  if (font_missing) {
    hint = frontends::FontNotFoundHint(dos_directory);
  } else if (ending.fault) {
    hint = frontends::FontHint(dos_directory.directory, *ending.fault, ending.exit_code);
  }
  return EndTheRun(std::move(ending), sinks, hint);
}
