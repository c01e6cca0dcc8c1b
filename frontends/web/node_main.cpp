// The Node entry: the same WebAssembly core run headless from a command
// line, with --speed, --clock, --dump=DIR and --wav=FILE, so that its dumps
// (written by the program's own code) and sound can be set beside the
// native program's. Arguments that are not options form the DOS command
// tail.

#include <cstdio>
#include <string>
#include <vector>

#include "common/tee_sink.h"
#include "driver/driver.h"
#include "host/dumps.h"
#include "host/run_outputs.h"
#include "platform/pc.h"
#include "record/wav_recorder.h"
#include "web/web_options.h"

namespace {

void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

}  // namespace

int main(int argc, char** argv) {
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
  const auto& dump_directory = options.demo.dump_directory;
  host::RunOutputs outputs;
  if (options.wav_path) outputs.files.push_back({"wav", *options.wav_path});
  outputs.dump_directory = dump_directory;
  if (const host::Status checked = host::CheckRunOutputs(outputs); !checked) {
    ErrorLine(checked.error().Printed());
    return 2;
  }
  frontends::TeeSink sinks;
  if (options.wav_path) {
    std::string error;
    auto wav = frontends::MakeWavRecorder(*options.wav_path, error);
    if (!wav) {
      ErrorLine(error);
      return 2;
    }
    sinks.Add(std::move(wav));
  }

  platform::PcConfig config;
  config.costs = options.Costs();
  config.command_tail = command_tail;
  config.fixed_clock = options.demo.clock;
  config.sink = sinks.empty() ? nullptr : &sinks;
  driver::PowerOn(config);

  driver::DriverSettings settings;
  settings.play_costs = config.costs;
  settings.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (!dump_directory) return platform::Verdict::GoOn();
    const host::Status written = host::WriteDump(*dump_directory, pass, name);
    return written ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(written.error().Printed());
  };

  driver::RunOutcome ending = driver::PlayToTheEnd(settings);
  const platform::Verdict finished = platform::EndRun(ending.reason);
  sinks.Close();
  if (ending.on_console) {
    platform::g_pc.console.WriteLine(platform::g_pc.display, ending.line);
  } else if (!ending.line.empty()) {
    ErrorLine(ending.line);
  }
  if (finished.kind == platform::Verdict::Kind::OutputFailed) {
    ErrorLine(finished.message);
    if (ending.reason == platform::EndReason::Completed) ending.exit_code = driver::kExitOutputFailure;
  }
  return ending.exit_code;
}
