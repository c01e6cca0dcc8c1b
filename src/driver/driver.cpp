/*
 * Plays the demo from its command line to its exit code. RunDriver reads the one argument, checks
 * for the font file, enters graphics mode, loads the font, plays the step table pass by pass and
 * prints the farewell in text mode. Anything that cuts this short is thrown, and PlayToTheEnd
 * turns the exception into a RunOutcome. The emulated PC in platform::g_pc is shared state, so
 * PowerOn comes before a run.
 */
#include "driver/driver.h"

#include "platform/pc.h"
#include "toolkit/font.h"
#include "toolkit/palette.h"
#include "toolkit/random.h"
#include "vga/dac_access.h"
#include "vga/surface.h"

namespace driver {

namespace {

constexpr const char* kHelpLines[] = {
    "trhis is my demo. for a list of command lines here they are",
    "   -L   loop demo (you have to get more explanation ?)",
    "   -?   this help screen",
    "all of these are case sensitive and will not work otherwise",
    "How do you like the demo so far.  You have seen at least",
    "1% of it if that ??????? :).",
};

// DOS error 18: the search found no entry.
constexpr int kNoMoreFiles = 18;

// The runtime looks at Ctrl+Break when it writes to the console.
void WriteConsoleLine(std::string_view text) {
  if (platform::BreakPending()) throw platform::BreakRequested();
  platform::Pc& p = platform::g_pc;
  p.console.WriteLine(p.display, text);
}

// Every I/O operation on the font file is checked: a DOS error ends the
// program with that error number.
void CheckIo(int error, platform::FaultSite site) {
  if (error != 0) throw platform::RuntimeFault(error, site);
}

class Pass {
 public:
  explicit Pass(const DriverSettings& settings) : settings_(settings) {}

  // For each step the order is fixed: on_step hears of it first, then the prelude, the scene and
  // the dump. The dump therefore shows what the step left behind. A step may lack a prelude, a
  // scene or a dump point.
  void Run(std::uint32_t number) {
    const auto steps = PassSteps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const PassStep& step = steps[i];
      if (settings_.on_step) settings_.on_step(number, i);
      if (step.prelude != nullptr) step.prelude();
      if (step.run != nullptr) step.run();
      if (!step.dump_point.empty()) Dump(number, step.dump_point);
    }
  }

  // Without a callback this does nothing. A Stop verdict leaves as the same exception as
  // Ctrl+Break, so PlayToTheEnd reports both as BrokenInto.
  void Dump(std::uint32_t pass, std::string_view name) const {
    if (!settings_.on_dump_point) return;
    platform::Verdict verdict = settings_.on_dump_point(pass, name);
    if (verdict.kind == platform::Verdict::Kind::OutputFailed) throw platform::SinkFailed(std::move(verdict.message));
    if (verdict.kind == platform::Verdict::Kind::Stop) throw platform::BreakRequested();
  }

 private:
  // Held by reference, so the settings must outlive the Pass.
  const DriverSettings& settings_;
};

}  // namespace

void LoadFont() {
  platform::Dos& dos = platform::g_pc.dos;
  CheckIo(dos.Open("biostext.dat"), platform::FaultSite::FontOpen);
  std::uint32_t got = 0;
  CheckIo(dos.Read(toolkit::GlyphFont.data(), toolkit::kGlyphFontBytes, got), platform::FaultSite::FontRead);
  // A short file is not an error to Read itself, so the count is checked apart from the error
  // code. The result of this Close is ignored, which keeps the short read as the fault that is
  // reported.
  if (got < toolkit::kGlyphFontBytes) {
    dos.Close();
    throw platform::RuntimeFault(platform::kErrorReadPastEnd, platform::FaultSite::FontRead);
  }
  CheckIo(dos.Close(), platform::FaultSite::FontClose);
}

bool FontFilePresent() {
  // Only an absent file is "File not found": a directory that cannot be read
  // fails the open that follows, with its own DOS error.
  const int error = platform::g_pc.dos.FindFirst("BIOSTEXT.DAT");
  return error != platform::kErrorFileNotFound && error != kNoMoreFiles;
}

RunOutcome PlayToTheEnd(const DriverSettings& settings) {
  using platform::EndReason;
  // The std::exception handler stands last so that the more specific handlers get the first
  // chance. A fault's exit code is the low byte of its code: 205 stays 205.
  try {
    return {EndReason::Completed, RunDriver(settings), {}, false, {}};
  } catch (const platform::RuntimeFault& fault) {
    // A report that the console itself could not take goes to stderr.
    return {EndReason::RuntimeFault, fault.code() & 0xFF, fault.Report(),
            fault.site() != platform::FaultSite::ConsoleWrite, fault.site()};
  } catch (const platform::BreakRequested&) {
    return {EndReason::BrokenInto, platform::kExitBreak, {}, false, {}};
  } catch (const platform::SinkFailed& failure) {
    return {EndReason::OutputFailure, kExitOutputFailure, failure.line(), false, {}};
  } catch (const std::exception& failure) {
    return {EndReason::RuntimeFault, kExitHostFailure, std::string("quorl: ") + failure.what(), false, {}};
  }
}

void PowerOn(const platform::PcConfig& config) {
  platform::ResetPc(config);
  vga::ResetGraphicsLayer();
  vga::BuildRowTable();
  toolkit::ResetFont();
  toolkit::ResetPalettes();
  toolkit::ResetRandom();
}

int RunDriver(const DriverSettings& settings) {
  platform::Pc& p = platform::g_pc;
  p.console.Initialise(p.display);

  // Matched exactly, so "-l" plays a single pass. Help returns before the font check and works
  // without the font file.
  const std::string argument = p.dos.ParamStr1();
  if (argument == "-?" || argument == "/?") {
    for (const char* line : kHelpLines) WriteConsoleLine(line);
    return 1;
  }
  const bool loop_demo = argument == "-L";

  if (!FontFilePresent()) {
    WriteConsoleLine("File not found");
    if (settings.on_font_missing) settings.on_font_missing();
    return 1;
  }

  vga::EnterGraphicsMode();
  LoadFont();

  Pass pass(settings);
  // Taken once, before the loop, and filed under pass 1 even when the demo loops.
  pass.Dump(1, kGraphicsDumpPoint);
  for (std::uint32_t number = 1;; ++number) {
    pass.Run(number);
    if (!loop_demo) break;
    // Tested after a pass has run, and only with -L: a limit of 3 plays passes 1, 2 and 3, while 0
    // and 1 both play one.
    if (settings.passes && number >= *settings.passes) break;
  }

  vga::EnterTextMode();
  // DAC components run from 0 to 63, so this makes entry 255 full white.
  vga::SetDacEntry(255, 63, 63, 63);
  p.console.SetTextColour(255);
  WriteConsoleLine("THIS WAS MY FIRST DEMO HOW DO YOU LIKE IT");
  WriteConsoleLine(
      "SORRY ALL YOU 386, (486 SX 25,33 ?" "?)ERS I HAVE A P60 AND ALL MY FIRENDS HAVE PENTIUMS OR DX4'S");
  WriteConsoleLine("IT SHOULD BE OKAY ON A DX2.  ITS ONLY THE BEST PART THATS REALLY BAD ANYWAY");
  WriteConsoleLine("MAIL ME WITH YOUR COMMENTS  " + settings.email);
  WriteConsoleLine("SEE YA - MERVOK");
  return 0;
}

}  // namespace driver
