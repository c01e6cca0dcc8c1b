#include <string_view>

#include "tools/describe.h"
#include "tools/roff.h"

#ifndef QUORL_VERSION
#error "the build sets QUORL_VERSION and the install directories"
#endif

namespace tools {

namespace {

// The README's sections that the page takes its prose from.
constexpr std::string_view kIntro = "# quorl";
constexpr std::string_view kDemoArguments = "## The demo's own command line";
constexpr std::string_view kOptions = "## The port's options";
constexpr std::string_view kFrontEnds = "## Watching, listening, recording";
constexpr std::string_view kExitCodes = "## Exit codes";

// The page's own words: what the README says in other places or not at all.
constexpr const char* kControls = R"(.SH CONTROLS
The demo itself reads no keys. In the window:
.TP
.B Alt+Enter
toggles fullscreen.
.TP
.B F12
saves the current frame as \fIquorl\-NNNN.png\fR (320\[u00D7]200, the DAC's colours) in the working directory.
.TP
.BR Esc ", or closing the window"
ends the run with exit status 255.
.PP
Everywhere, Ctrl+C, SIGTERM, SIGHUP and SIGQUIT end the run at once with exit status 255, after the terminal and the audio are restored.
)";

constexpr const char* kEnvironment = R"(.SH ENVIRONMENT
.TP
.BR DISPLAY ", " WAYLAND_DISPLAY
when either is set, the default front end is the window (in a build with the window module).
.TP
.B SDL_RENDER_DRIVER
when set, the window leaves the choice of renderer to SDL; otherwise it draws with its own scaler where no GPU renders.
.TP
.B LIBGL_ALWAYS_SOFTWARE
when set to anything but 0, the window draws with its own scaler.
.TP
.BR SDL_VIDEODRIVER ", " SDL_AUDIODRIVER
SDL's own, as SDL describes them.
.TP
.B TZ
the host's local time, which the DOS time of day follows without \fB\-\-clock\fR.
.PP
The program finds its modules and BIOSTEXT.DAT without the environment.
)";

constexpr const char* kExamples = R"(.SH EXAMPLES
.TP
.B quorl
plays one pass in a window, else in the terminal, else headless.
.TP
.B "quorl \-L \-\-speed=486dx2\-66"
loops the demo at the pace of a 486DX2-66.
.TP
.B "quorl \-\-frontend=headless \-\-speed=max \-\-clock=12:00:00.00 \-\-dump=dumps"
one pass as fast as the host allows, with the dumps in \fIdumps/\fR, the same on every run.
.TP
.B "quorl \-\-frontend=headless \-\-record=demo.mp4"
records the pass, with its sound, as a video.
.TP
.B "quorl \-\-start\-at=mandelbrot"
plays from the Mandelbrot zoom.
)";

// A README section as roff: paragraphs, and tables as tagged paragraphs
// unless the page has its own list in their place.
std::string SectionText(const std::vector<std::string>& lines, bool with_tables) {
  std::string out;
  for (const MarkdownBlock& block : MarkdownBlocks(lines)) {
    if (!with_tables && !block.rows.empty()) continue;
    if (block.rows.empty()) {
      out += (out.empty() ? "" : ".PP\n") + RoffLine(RoffInline(block.paragraph)) + "\n";
      continue;
    }
    for (const auto& row : block.rows) {
      if (row.size() < 2) continue;
      out += ".TP\n" + RoffLine(RoffInline(row[0])) + "\n" + RoffLine(RoffInline(row[1])) + "\n";
    }
  }
  return out;
}

std::string OptionUsage(const driver::OptionSpec& spec) {
  std::string usage = "\\fB\\-\\-" + RoffLiteral(spec.name) + "\\fR";
  if (spec.value.empty()) return usage;
  usage += "=";
  if (spec.choices.empty()) return usage + "\\fI" + RoffLiteral(spec.value) + "\\fR";
  for (std::size_t i = 0; i < spec.choices.size(); ++i) {
    usage += (i == 0 ? "\\fB" : "|\\fB") + RoffLiteral(spec.choices[i]) + "\\fR";
  }
  return usage;
}

std::string Files() {
  const std::string data = RoffLiteral(QUORL_DATA_DIR_FROM_PROGRAM);
  const std::string modules = RoffLiteral(QUORL_MODULE_DIR_FROM_PROGRAM);
  return ".SH FILES\n.TP\n.I BIOSTEXT.DAT\n"
         "the demo's font, in the DOS current directory: the directory of \\fB\\-\\-dos\\-dir\\fR, else the working "
         "directory when the font is there, else the program's data directory.\n"
         ".TP\n.I " + data + "/BIOSTEXT.DAT\n"
         "the data directory, relative to the program's own (beside the program in its build tree): "
         "\\fI/usr/share/quorl\\fR for \\fI/usr/bin/quorl\\fR.\n"
         ".TP\n\\fI" + modules + "/quorl\\-sdl.so\\fR, \\fI" + modules + "/quorl\\-video.so\\fR\n"
         "the window and sound module and the video module, relative to the program's own directory (or beside "
         "the program), loaded only by a run that needs them; never from the working directory or the "
         "environment.\n"
         ".TP\n.I quorl\\-NNNN.png\nthe window's screenshots, in the working directory.\n"
         ".TP\n\\fIDIR\\fR/\\fIP\\fR\\-\\fINAME\\fR.vga, .dac, .png\n"
         "the dumps of \\fB\\-\\-dump\\fR: display memory, the DAC and the picture at each dump point of pass "
         "\\fIP\\fR.\n"
         ".TP\n\\fIFILE\\fR.part\na recording while it is written; renamed to \\fIFILE\\fR when complete.\n";
}

}  // namespace

std::string ManPage(const driver::OptionTable& table, const std::string& readme, std::string& error) {
  std::string sections[5];
  const std::string_view headings[5] = {kIntro, kDemoArguments, kOptions, kFrontEnds, kExitCodes};
  for (int i = 0; i < 5; ++i) {
    const auto lines = MarkdownSection(readme, headings[i]);
    if (!lines) {
      error = "README.md has no section \"" + std::string(headings[i]) + "\"";
      return {};
    }
    // The options come from the option table, not the README's own table.
    sections[i] = SectionText(*lines, headings[i] != kOptions);
  }

  std::string page = ".\\\" Generated by quorl_describe from the option table and README.md.\n";
  page += ".TH QUORL 6 \"\" \"quorl " QUORL_VERSION "\" \"Games\"\n";
  page += ".SH NAME\nquorl \\- a 1990s DOS VGA demo, played on an emulated PC\n";
  page += ".SH SYNOPSIS\n.B quorl\n[\\fIOPTION\\fR]... [\\fB\\-L\\fR | \\fB\\-?\\fR | \\fB/?\\fR]\n";
  page += ".SH DESCRIPTION\n" + sections[0];
  page += ".SH \"DEMO ARGUMENTS\"\n" + sections[1];
  page += ".SH OPTIONS\n" + sections[2];
  for (const driver::OptionSpec& spec : table) {
    page += ".TP\n" + OptionUsage(spec) + "\n" + RoffLine(RoffInline(spec.help)) + "\n";
  }
  page += ".SH \"FRONT ENDS\"\n" + sections[3];
  page += kControls;
  page += Files();
  page += ".SH \"EXIT STATUS\"\n" + sections[4];
  page += kEnvironment;
  page += kExamples;
  return page;
}

}  // namespace tools
