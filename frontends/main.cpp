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
#include "common/frontend_table.h"
#include "common/install_paths.h"
#include "modules/version.h"
#include "driver/driver.h"
#include "host/dumps.h"
#include "host/run_outputs.h"
#include "platform/pc.h"
#include "session/session.h"

namespace {


// Messages can quote arguments, such as the --dos-dir value, so they go through Printable first.
void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  // Comes before any output, so that a break while the help is being written is already noticed
  // below.
  frontends::InstallBreakSignals();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const frontends::CommandLine command_line = frontends::ParseCommandLine(arguments);
  if (!command_line.error.empty()) {
    ErrorLine(command_line.error);
    return 2;
  }
  const driver::Options& options = command_line.demo;
  const frontends::FrontendSettings& frontend_settings = command_line.frontend;
  // Runs before --help and --version are answered, so a mistake elsewhere on the line is reported
  // instead of them.
  if (const std::string mistake = frontends::CheckCommandLine(command_line); !mistake.empty()) {
    ErrorLine(mistake);
    return 2;
  }
  if (command_line.help || command_line.version) {
    const std::string text = command_line.help ? frontends::CommandLineHelp() : frontends::VersionText();
    // Standard output is buffered, so a full disk may show only at the flush; both results count.
    // A failure after a break exits as a break, without an error line.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      if (platform::BreakPending()) return platform::kExitBreak;
      ErrorLine("quorl: cannot write to standard output");
      return platform::kErrorDiskWrite;
    }
    return 0;
  }

  struct stat info {};
  // stat follows symbolic links, so a link to a directory is accepted.
  if (::stat(options.dos_directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    ErrorLine("quorl: bad value for --dos-dir: '" + options.dos_directory + "' is not a directory");
    return 2;
  }
  const frontends::DosDirectoryChoice dos_directory = frontends::ChooseDosDirectory(
      options.dos_directory_given ? std::optional(options.dos_directory) : std::nullopt);
  // Every file the run will write can be made, before anything is.
  host::RunOutputs outputs;
  if (frontend_settings.record_path) outputs.files.push_back({"record", *frontend_settings.record_path});
  if (frontend_settings.wav_path) outputs.files.push_back({"wav", *frontend_settings.wav_path});
  outputs.dump_directory = options.dump_directory;
  // This Dos only resolves the font's file name, against the same directory the run gets later.
  platform::Dos dos;
  dos.current_directory = dos_directory.directory;
  outputs.font = dos.Resolve("BIOSTEXT.DAT");
  if (const host::Status checked = host::CheckRunOutputs(outputs); !checked) {
    ErrorLine(checked.error().Printed());
    return 2;
  }

  std::string error;
  frontends::FrontendKind kind = frontends::FrontendKind::Headless;
  auto frontend = frontends::ChooseFrontend(frontend_settings, kind, error);
  // A null front end is normal when headless; kind tells that case from one that failed to open.
  if (!frontend && kind != frontends::FrontendKind::Headless) {
    ErrorLine(error);
    return 2;
  }
  // Only a seek to a mark names a step; any other seek, or none, gives 0.
  const std::size_t start_step =
      options.seek && options.seek->kind == driver::Target::Kind::Mark ? options.seek->step : 0;
  auto recorders = frontends::MakeRecorders(frontend_settings, start_step, options.speed,
                                            kind == frontends::FrontendKind::Headless, error, options.seek,
                                            options.until);
  // Null with an empty error means there is nothing to record. On a real error the front end is
  // closed first, so that the message is printed after it has let go of the screen.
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

  session::SessionConfig config;
  config.pc.costs = platform::CostsForPreset(options.speed).value();
  config.pc.heap_bytes = options.heap_bytes;
  config.pc.dos_directory = dos_directory.directory;
  config.pc.command_tail = options.CommandTail();
  config.pc.fixed_clock = options.clock;
  config.pc.console_fd = STDOUT_FILENO;
  config.pc.console_ansi = ::isatty(STDOUT_FILENO) != 0;
  config.driver.email = options.email;
  config.driver.passes = options.passes;
  bool font_missing = false;
  // The run keeps this reference, so font_missing is declared before it and outlives it; RunHint
  // reads the flag after Play.
  config.driver.on_font_missing = [&font_missing] { font_missing = true; };
  config.driver.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (!options.dump_directory) return platform::Verdict::GoOn();
    // A dump that cannot be written comes back as a verdict, not as an exit from here, so the run
    // still reaches End.
    const host::Status written = host::WriteDump(*options.dump_directory, pass, name);
    return written ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(written.error().Printed());
  };
  config.seek = options.seek;
  config.until = options.until;
  // Only an exact "-L" in first place counts; later arguments are not looked at.
  config.loop = !options.dos_arguments.empty() && options.dos_arguments.front() == "-L";
  config.preset = options.speed;
  // config is moved from here on, so all its fields must be set above.
  session::Session run(std::move(config));
  // The front end first: at the end of the run it gives a terminal back
  // before the recorders say what they wrote.
  run.Add(std::move(frontend));
  run.Add(std::move(recorders));

  // A display connection that breaks inside the X library cannot unwind
  // through the demo: the window ends the run from where it stands.
  frontends::SetAbruptEnd([&run](const std::string& line) {
    return run.End({platform::EndReason::BrokenInto, platform::kExitBreak, line, false, {}}, {});
  });
  driver::RunOutcome ending = run.Play();
  // The handler holds a reference to run, a local of main, and must be gone before run is.
  // Clearing it here also keeps it from calling End a second time during the normal ending.
  frontends::SetAbruptEnd(nullptr);
  // Built before the next line moves ending away.
  const std::string hint = frontends::RunHint(dos_directory, font_missing, ending);
  // End's result is the program's exit status.
  return run.End(std::move(ending), hint);
}
