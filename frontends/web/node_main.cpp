// The Node entry: the same WebAssembly core run headless from a command
// line, with --speed, --clock, --dump=DIR and --wav=FILE, so that its dumps
// (written by the program's own code) and sound can be set beside the
// native program's. Arguments that are not options form the DOS command
// tail.

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dumps.h"
#include "session/session.h"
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
  if (dump_directory) {
    if (const std::string error = host::PrepareOutputDirectory(*dump_directory); !error.empty()) {
      ErrorLine(error);
      return 2;
    }
  }
  session::SessionConfig config;
  config.pc.costs = options.Costs();
  config.pc.command_tail = command_tail;
  config.pc.fixed_clock = options.demo.clock;
  config.preset = options.demo.speed;
  config.driver.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (!dump_directory) return platform::Verdict::GoOn();
    std::string failure = host::WriteDump(*dump_directory, pass, name);
    return failure.empty() ? platform::Verdict::GoOn() : platform::Verdict::OutputFailed(std::move(failure));
  };
  session::Session run(std::move(config));
  if (options.wav_path) {
    std::string error;
    auto wav = frontends::MakeWavRecorder(*options.wav_path, error);
    if (!wav) {
      ErrorLine(error);
      return 2;
    }
    run.Add(std::move(wav));
  }
  return run.End(run.Play(), {});
}
