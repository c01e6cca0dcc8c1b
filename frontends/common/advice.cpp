/*
 * Builds the messages that surround a run and hands them back as text; nothing here prints or
 * exits, and an empty result means there is nothing to say. Before a run, CheckCommandLine returns
 * the first mistake it meets, while StartNotes collects remarks that stop nothing. Checks that
 * depend on the demo's own argument read it through DemoArgument. After a run, RunHint chooses
 * between the missing-font hint and FontHint, which speaks only for faults at the font.
 */
#include "common/advice.h"

#include <unistd.h>

#include <cstdlib>

#include "driver/option_table.h"
#include "driver/pass.h"
#include "driver/timeline.h"
#include "platform/dos.h"

namespace frontends {

namespace {

bool IsFontSite(platform::FaultSite site) {
  return site == platform::FaultSite::FontOpen || site == platform::FaultSite::FontRead ||
         site == platform::FaultSite::FontClose;
}

// The wording names the font, so this is meant only for errors that IsFontSite has let through. A
// code without its own text still shows its number.
std::string WhyFontFailed(int error) {
  switch (error) {
    case platform::kErrorFileNotFound: return "it vanished or is a dangling link";
    case 4: return "too many files are open";
    case platform::kErrorAccessDenied:
      return "access is denied (no read permission, or it is not a regular file: a directory, a FIFO or a device)";
    case platform::kErrorReadPastEnd: return "it is shorter than the font's 3,776 bytes";
    default: return "DOS error " + std::to_string(error);
  }
}

}  // namespace

// A throwaway Dos splits the command tail, so the checks see argument 1 as the emulated machine
// does, and no other Dos object is touched.
std::string DemoArgument(const CommandLine& line) {
  platform::Dos dos;
  dos.command_tail = line.demo.CommandTail();
  return dos.ParamStr1();
}

// --seek and --until in the order of the run, and --seek within it: a run
// that never reaches its instant would end without a picture.
std::string CheckTimeline(const CommandLine& line) {
  using Kind = driver::Target::Kind;
  const auto& seek = line.demo.seek;
  const auto& until = line.demo.until;
  const std::string& preset = line.demo.speed;
  // A mark's instant as the pass table foretells it.
  const auto at = [&preset](const driver::Target& target) {
    if (target.kind == Kind::Instant) return target.instant;
    // The subtraction takes PassSeconds(step) as the time left from that step to the end of the
    // pass: with a 100 s pass and 60 s left, the mark is at 40 s.
    const double seconds = driver::PassSeconds(0, preset) - driver::PassSeconds(target.step, preset);
    return static_cast<platform::Ticks>(seconds * static_cast<double>(platform::kTicksPerSecond));
  };
  // Equal instants are refused too: a seek to 40 s with an end at 40 s leaves nothing to show.
  if (seek && until && at(*until) <= at(*seek)) {
    return "quorl: --until must come after --seek in the run; give a later --until or an earlier --seek";
  }
  const bool endless = DemoArgument(line) == "-L";
  // Only a plain instant can lie past the end, as a mark is always placed within the pass. With -L
  // later passes follow, so no limit applies.
  if (seek && seek->kind == Kind::Instant && !endless) {
    const double pass_s = driver::PassSeconds(0, line.demo.speed);
    const auto length = static_cast<platform::Ticks>(pass_s * static_cast<double>(platform::kTicksPerSecond));
    // The pass covers instants 0 to length - 1, so a seek to exactly its length is already
    // outside.
    if (seek->instant >= length) {
      return "quorl: bad value for --seek: '" + driver::FormatInstant(seek->instant) + "' is past the end of the pass (" +
             driver::FormatInstant(length) + " at --speed=" + line.demo.speed + "); give -L to seek into later passes";
    }
  }
  return {};
}

std::string CheckCommandLine(const CommandLine& line) {
  if (line.demo.passes && DemoArgument(line) != "-L") {
    return "quorl: --passes counts the passes of -L: give -L as the demo's argument, or leave --passes out";
  }
  // How to record means nothing without a recording.
  if (!line.frontend.record_path) {
    // When both a size and a frame rate are given, the size option is the one named. A rate of 0
    // counts as not given.
    const std::string option = line.frontend.record_size ? line.frontend.record_size_option
                               : line.frontend.record_fps != 0 ? "record-fps"
                                                                : "";
    if (!option.empty()) {
      return "quorl: --" + option + " shapes the video of --record: give --record=FILE, or leave --" + option +
             " out";
    }
  }
  if (const std::string wrong = CheckTimeline(line); !wrong.empty()) return wrong;
  if (const auto& wav = line.frontend.wav_path) {
    // The last dot decides: "take.1.WAV" yields ".WAV" and passes once lowered, while "take"
    // yields nothing and is refused.
    const std::size_t dot = wav->rfind('.');
    std::string extension = dot == std::string::npos ? "" : wav->substr(dot);
    // Folds ASCII letters only, so the result does not depend on the locale.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (extension != ".wav") {
      return "quorl: bad value for --wav: '" + driver::Printable(*wav) + "' (a WAV file: the name must end in .wav)";
    }
  }
  return {};
}

std::vector<std::string> StartNotes(const CommandLine& line) {
  std::vector<std::string> notes;
  const std::string argument = DemoArgument(line);
  if (argument == "-h" || argument == "-l" || argument == "/h" || argument == "-H") {
    notes.push_back("quorl: the demo takes '" + argument +
                    "' as no option of its own and plays once; its options are case-sensitive: -L loops, -? "
                    "shows its help (--help lists the port's options)");
  }
  const bool recording = line.frontend.wav_path || line.frontend.record_path;
  if (recording && line.demo.speed == "max") {
    notes.push_back(
        "quorl: at --speed=max the static, the greetings and the walk take no time, so the recording does not "
        "show them");
  }
  return notes;
}

std::string HeadlessNotice(const CommandLine& line, const std::string& dos_directory) {
  // Any one of these settings is enough to keep the notice back.
  if (line.frontend.kind || line.frontend.wav_path || line.frontend.record_path || line.demo.dump_directory) {
    return {};
  }
  const std::string argument = DemoArgument(line);
  if (argument == "-?" || argument == "/?") return {};
  platform::Dos dos;
  dos.current_directory = dos_directory;
  // The lookup goes through the emulated DOS, with dos_directory as its current directory, instead
  // of asking the host for the path.
  if (!dos.Resolve("BIOSTEXT.DAT")) return {};
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  const bool display_named = (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
  std::string line_text = "quorl: playing headless, nothing shown: ";
  line_text += display_named ? "the window cannot open" : "there is no display";
  // The caller must already have ended up headless by default. If standard output is a terminal
  // after all, the terminal itself must have been unfit, hence the two wordings.
  line_text += ::isatty(STDOUT_FILENO) != 0 ? " and the terminal cannot be drawn on (TERM unset or dumb)"
                                            : " and standard output is not a terminal";
  line_text += "; to watch it, run it with a display, or in a terminal with its output not piped "
               "(--frontend=terminal)";
  return line_text;
}

std::string FontHint(const std::string& dos_directory, platform::FaultSite fault, int error) {
  if (!IsFontSite(fault)) return {};
  // Appended piece by piece: GCC 12 warns falsely on a literal + string chain here.
  std::string line = "quorl: ";
  line += "the font BIOSTEXT.DAT in '";
  line += driver::Printable(dos_directory);
  line += "' cannot be loaded: ";
  line += WhyFontFailed(error);
  line += "; mend it or name another directory with --dos-dir=DIR";
  return line;
}

std::string RunHint(const DosDirectoryChoice& dos_directory, bool font_missing, const driver::RunOutcome& ending) {
  // A missing font is settled first; the fault is then not looked at.
  if (font_missing) return FontNotFoundHint(dos_directory);
  // For a fault, the run's exit code is passed on as the DOS error number that WhyFontFailed
  // reads.
  if (ending.fault) return FontHint(dos_directory.directory, *ending.fault, ending.exit_code);
  return {};
}

}  // namespace frontends
