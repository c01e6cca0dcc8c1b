// The Node entry: the same WebAssembly core run headless from a command
// line, with --speed, --clock, --dos-dir, --dump=DIR and --wav=FILE, so that
// its dumps (written by the program's own code) and sound can be set beside
// the native program's. Arguments that are not options form the DOS command
// tail. It finds the font, checks its outputs, takes breaks from signals
// and ends a run as the program does (node_host.h).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dumps.h"
#include "session/session.h"
#include "record/wav_recorder.h"
#include "common/advice.h"
#include "web/node_host.h"
#include "web/web_options.h"

namespace {

void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

// --help on standard output; a write that fails is the program's disk
// write error, or a break when a signal cut it.
int PrintHelp() {
  const std::string text = frontends::NodeHelp();
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    if (platform::BreakPending()) return platform::kExitBreak;
    ErrorLine("quorl: cannot write to standard output");
    return platform::kErrorDiskWrite;
  }
  return 0;
}

int Main(int argc, char** argv) {
  frontends::WebOptions options;
  std::string command_tail;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind("--", 0) != 0) {
      command_tail += " " + std::string(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
    const auto value = equals == std::string_view::npos ? std::nullopt
                                                        : std::optional<std::string_view>(argument.substr(equals + 1));
    if (const std::string error = SetWebOption(options, frontends::WebEntry::Node, name, value); !error.empty()) {
      ErrorLine(error);
      return 2;
    }
  }
  if (options.help) return PrintHelp();

  const std::string& given = options.demo.dos_directory;
  struct stat info {};
  if (options.demo.dos_directory_given && (::stat(given.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
    ErrorLine("quorl: bad value for --dos-dir: '" + given + "' is not a directory");
    return 2;
  }
  const frontends::DosDirectoryChoice dos_directory =
      frontends::ChooseNodeDosDirectory(options.demo.dos_directory_given ? std::optional(given) : std::nullopt);
  if (const std::string mistake = frontends::CheckNodeOutputs(options, dos_directory.directory); !mistake.empty()) {
    ErrorLine(mistake);
    return 2;
  }
  const auto& dump_directory = options.demo.dump_directory;
  session::SessionConfig config;
  config.pc.costs = options.Costs();
  config.pc.dos_directory = dos_directory.directory;
  config.pc.command_tail = command_tail;
  config.pc.fixed_clock = options.demo.clock;
  config.preset = options.demo.speed;
  bool font_missing = false;
  config.driver.on_font_missing = [&font_missing] { font_missing = true; };
  config.driver.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (!dump_directory) return platform::Verdict::GoOn();
    const host::Status written = host::WriteDump(*dump_directory, pass, name);
    return written ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(written.error().Printed());
  };
  session::Session run(std::move(config));
  run.Add(frontends::MakeEventLoopTurns());
  if (options.wav_path) {
    std::string error;
    auto wav = frontends::MakeWavRecorder(*options.wav_path, error);
    if (!wav) {
      ErrorLine(error);
      return 2;
    }
    run.Add(std::move(wav));
  }
  driver::RunOutcome ending = run.Play();
  const std::string hint = frontends::RunHint(dos_directory, font_missing, ending);
  return run.End(std::move(ending), hint);
}

}  // namespace

// The run turns Node's event loop through Asyncify, so main may return
// after it was suspended: the exit code is given to exit() itself.
int main(int argc, char** argv) {
  frontends::InstallNodeBreakSignals();
  const int code = Main(argc, argv);
  std::fflush(stdout);
  std::exit(code);
}
