/*
 * Fits a headless run to Node: help text, choice of the font's directory, checks on the outputs,
 * and breaks from signals. A signal's handler only sets Module.quorlBreakAsked; EventLoopTurns,
 * called with the run's frames, lets the event loop turn and then passes the flag on to
 * platform::RequestBreak. The handlers must be installed before the run, and the directory chosen
 * before CheckNodeOutputs, which looks for the font in it.
 */
#include "web/node_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <filesystem>

#include "common/advice.h"
#include "common/command_line.h"
#include "driver/options.h"
#include "host/run_outputs.h"
#include "platform/break_flag.h"
#include "platform/dos.h"

namespace frontends {

namespace {

constexpr const char* kFontName = "BIOSTEXT.DAT";
// How long the run goes between turns of the event loop.
constexpr double kTurnEveryMs = 20.0;

// The entry's own directory, with a trailing '/', from the script's path.
EM_JS(char*, EntryDirectory, (), {
  const path = require('path');
  return allocateUTF8(path.dirname(path.resolve(process.argv[1])) + '/');
});

EM_JS(void, HandleSignals, (), {
  Module.quorlBreakAsked = false;
  for (const name of ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGALRM', 'SIGUSR2', 'SIGXCPU', 'SIGPWR']) {
    // Having a listener replaces Node's default of ending the process. Nothing resets the flag
    // once it is set, so each later turn asks for the break again.
    process.on(name, () => { Module.quorlBreakAsked = true; });
  }
  // Caught, a file-size limit makes the write fail (EFBIG) instead of
  // ending the process: the recording is then cut short as on a full disk.
  process.on('SIGXFSZ', () => {});
});

// Suspends the WebAssembly stack until setImmediate fires. A promise resolved at once would not
// do: it continues before the event loop reaches the signals.
EM_ASYNC_JS(int, TurnEventLoop, (), {
  await new Promise(function (resolve) { setImmediate(resolve); });
  return Module.quorlBreakAsked ? 1 : 0;
});

class EventLoopTurns final : public Frontend {
 public:
  platform::Verdict OnFrame(const platform::Frame&) override {
    const double now = emscripten_get_now();
    // Turns happen at frames only. With a frame every 14 ms, the one at 14 ms is passed over and
    // the one at 28 ms takes the turn.
    if (now - last_turn_ms_ >= kTurnEveryMs) {
      last_turn_ms_ = now;
      if (TurnEventLoop() != 0) platform::RequestBreak();
    }
    return platform::Verdict::GoOn();
  }

 private:
  double last_turn_ms_ = emscripten_get_now();
};

}  // namespace

std::string NodeHelp() {
  driver::Options demo;
  driver::OptionTable rows;
  // Filters the demo's table down to the options listed here, in the table's own order; demo
  // serves only to build it.
  for (driver::OptionRow& row : driver::DemoOptionTable(demo)) {
    if (row.name == "dos-dir") {
      row.help = "the DOS current directory, where BIOSTEXT.DAT is looked for (default: ., or this entry's own "
                 "directory when BIOSTEXT.DAT is not in .)";
    }
    if (row.name == "speed" || row.name == "clock" || row.name == "dos-dir" || row.name == "dump") {
      rows.push_back(std::move(row));
    }
  }
  rows.push_back({"wav", "FILE", "record the speaker to a 48 kHz 16-bit mono WAV file", {}, nullptr});
  rows.push_back({"help", "", "show this help and exit", {}, nullptr});
  return "Usage: node quorl.js [OPTION]... [ARGUMENT]...\n"
         "Runs the demo headless on the WebAssembly build of quorl's core, for dumps and\n"
         "sound to set beside the program's. The arguments that are not options are the\n"
         "demo's own (-L loops, -? shows its help).\n\n" +
         driver::FormatOptionHelp(rows);
}

// A given directory is taken as it is, without looking for the font. Otherwise searched collects
// the places tried, with the reason for one that was skipped.
DosDirectoryChoice ChooseNodeDosDirectory(const std::optional<std::string>& given) {
  if (given) return {*given, {*given}};
  std::error_code error;
  // A failure here changes only the wording of the searched place; the directory is still ".".
  const std::filesystem::path working = std::filesystem::current_path(error);
  DosDirectoryChoice choice{".", {error ? std::string("the working directory")
                                        : "the working directory (" + working.string() + ")"}};
  platform::Dos dos;
  dos.current_directory = ".";
  int dos_error = 0;
  // Only an empty result with dos_error still 0 leads on to the entry's directory. A font that is
  // found, or a lookup that ends in a DOS error, settles on the working directory.
  if (dos.Resolve(kFontName, &dos_error) || dos_error != 0) return choice;
  char* entry = EntryDirectory();
  const std::string directory = entry;
  // allocateUTF8 hands over heap memory, freed here once it is copied.
  std::free(entry);
  dos.current_directory = directory;
  const auto font = dos.Resolve(kFontName);
  // The entry's directory is chosen only when the font is there and WhyNotTrusted has no
  // objection; otherwise the choice stays ".".
  const std::string why = font ? WhyNotTrusted(*font) : std::string();
  choice.searched.push_back(why.empty() ? directory : directory + " (skipped: " + why + ")");
  if (font && why.empty()) choice.directory = directory;
  return choice;
}

std::string CheckNodeOutputs(const WebOptions& options, const std::string& dos_directory) {
  host::RunOutputs outputs;
  if (options.wav_path) {
    // A command line holding nothing but the WAV path puts that name through CheckCommandLine's
    // rules, ahead of the check on all outputs together.
    CommandLine line;
    line.frontend.wav_path = *options.wav_path;
    if (std::string mistake = CheckCommandLine(line); !mistake.empty()) return mistake;
    outputs.files.push_back({"wav", *options.wav_path});
  }
  outputs.dump_directory = options.demo.dump_directory;
  platform::Dos dos;
  dos.current_directory = dos_directory;
  outputs.font = dos.Resolve(kFontName);
  const host::Status checked = host::CheckRunOutputs(outputs);
  return checked ? std::string() : checked.error().Printed();
}

void InstallNodeBreakSignals() { HandleSignals(); }

std::unique_ptr<Frontend> MakeEventLoopTurns() { return std::make_unique<EventLoopTurns>(); }

}  // namespace frontends
