// The Node entry: the same WebAssembly core run headless from a command
// line, with --speed, --clock, --dump=DIR (P-NAME.vga and P-NAME.dac) and
// --wav=FILE, so that its dumps and sound can be set beside the native
// program's. Arguments that are not options form the DOS command tail.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tee_sink.h"
#include "driver/driver.h"
#include "driver/dumps.h"
#include "platform/pc.h"
#include "record/part_file.h"
#include "record/wav_recorder.h"
#include "web/web_options.h"

namespace {

void ErrorLine(const std::string& line) { std::fprintf(stderr, "%s\n", driver::Printable(line).c_str()); }

std::string PrepareDumpDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 && (errno != ENOENT || ::mkdir(directory.c_str(), 0755) != 0)) {
    return "quorl: cannot create dump directory " + directory + ": " + std::strerror(errno);
  }
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "quorl: dump path " + directory + " is not a directory";
  }
  return {};
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  frontends::PartFile file;
  if (std::string error = file.Create(path); !error.empty()) throw driver::OutputFailure(error);
  if (!file.Write(bytes) || !file.Commit()) throw driver::OutputFailure(file.error());
}

// P-NAME.vga and P-NAME.dac: display memory and the DAC as they stand.
void WriteDump(const std::string& directory, std::uint32_t pass, std::string_view name) {
  const platform::Pc& p = platform::g_pc;
  const std::string stem = directory + "/" + std::to_string(pass) + "-" + std::string(name);
  WriteFile(stem + ".vga", std::span(p.display.plane.data(), platform::kPlaneBytes));
  WriteFile(stem + ".dac", std::span(p.dac.registers.data(), p.dac.registers.size()));
}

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
  if (options.dump_directory) {
    if (const std::string error = PrepareDumpDirectory(*options.dump_directory); !error.empty()) {
      ErrorLine(error);
      return 2;
    }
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
  config.fixed_clock = options.clock;
  config.sink = sinks.empty() ? nullptr : &sinks;
  platform::ResetPc(config);
  driver::ResetDemoState();

  driver::DriverSettings settings;
  settings.play_costs = config.costs;
  settings.on_dump_point = [&](std::uint32_t pass, std::string_view name) {
    if (options.dump_directory) WriteDump(*options.dump_directory, pass, name);
  };

  int exit_code = 0;
  std::string last_line;
  try {
    exit_code = driver::RunDriver(settings);
    platform::EndRun();
  } catch (const platform::RuntimeFault& fault) {
    platform::EndRun();
    exit_code = fault.code() & 0xFF;
    last_line = fault.Report();
  } catch (const driver::OutputFailure& failure) {
    platform::EndRun();
    exit_code = driver::kExitOutputFailure;
    ErrorLine(failure.what());
  }
  sinks.Close();
  if (!last_line.empty()) platform::g_pc.console.WriteLine(platform::g_pc.display, last_line);
  return exit_code;
}
