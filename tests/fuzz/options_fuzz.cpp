// The command-line parser on arbitrary arguments (the input split at NUL
// bytes): it either names one problem in one printable line or gives
// options within their documented ranges, and the DOS command tail keeps
// every argument that is not a port option.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/pass.h"
#include "driver/timeline.h"
#include "platform/cost_table.h"
#include "platform/dos.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) arguments.emplace_back();
    else arguments.back() += static_cast<char>(data[i]);
  }
  driver::Options o;
  const std::string error = driver::TakeOptions(arguments, driver::DemoOptionTable(o), o.dos_arguments);
  if (!error.empty()) {
    Require(error.rfind("quorl: ", 0) == 0);
    for (const char c : error) Require(c >= ' ' && c <= '~');
    return 0;
  }
  Require(platform::CostsForPreset(o.speed).has_value());
  Require(o.heap_bytes <= driver::kMaxHeapBytes);
  Require(!o.passes || *o.passes >= 1);
  // A mark names a step of the pass; an instant is never before power-on,
  // and reads back as it was given to the hundredth.
  for (const auto& target : {o.seek, o.until}) {
    if (!target) continue;
    if (target->kind == driver::Target::Kind::Mark) {
      Require(target->step < driver::PassSteps().size() && !driver::PassSteps()[target->step].mark.empty());
    } else {
      Require(target->instant >= 0);
      const auto again = driver::ParseTarget(driver::FormatInstant(target->instant));
      Require(again && again->instant == target->instant);
    }
  }
  Require(!o.dos_directory.empty());
  if (o.clock) {
    Require(o.clock->hour <= 23 && o.clock->minute <= 59 && o.clock->second <= 59 && o.clock->hundredths <= 99);
  }
  for (const char c : o.email) Require(c > ' ' && c <= '~');

  std::vector<std::string> expected;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (!options_ended && argument == "--") options_ended = true;
    else if (options_ended || argument.rfind("--", 0) != 0) expected.push_back(argument);
  }
  Require(o.dos_arguments == expected);

  platform::Dos dos;
  dos.command_tail = o.CommandTail();
  const std::string argument1 = dos.ParamStr1();
  for (const char c : argument1) Require(static_cast<unsigned char>(c) > 32);
  Require(dos.command_tail.find(argument1) != std::string::npos);
  return 0;
}
