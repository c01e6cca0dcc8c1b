/*
 * Builds the manual page as one string of roff from the option table, the key table, three README
 * sections and text kept here. ManPage fetches the README sections first and gives up before
 * composing anything if one is absent; after that it only appends, in the order the page is read.
 * The fixed texts are roff already and go in as they stand, while README paragraphs, key names and
 * help texts are converted by the functions of tools/roff.h. Each part begins with a request and
 * ends with a newline, because roff sees a request only at the start of a line.
 */
#include <string_view>

#include "common/controls.h"
#include "tools/describe.h"
#include "tools/roff.h"

#ifndef QUORL_VERSION
#error "the build sets QUORL_VERSION and the install directories"
#endif

namespace tools {

namespace {

// The README's sections that the page takes its text from: the demo's
// arguments, the paragraph before the options and the exit codes.
constexpr std::string_view kDemoArguments = "## The demo's own command line";
// Also compared in ManPage to decide which section loses its tables.
constexpr std::string_view kOptions = "## The port's options";
// The headings are matched against whole README lines, character for character, so a heading
// reworded there must be changed here too, or no page is made.
constexpr std::string_view kExitCodes = "## Exit codes";

// The page's own words, for someone who plays the demo.
constexpr const char* kDescription = R"(.SH DESCRIPTION
\fBquorl\fR plays a 1990s DOS VGA demo as it was: mode 13h pictures, palette animation, PC-speaker beeps and the
timing of the machines it was made for, on an emulated PC. It plays in a window, in a terminal, or headless into
dumps and recordings.
.PP
One pass lasts about 4 minutes 12 seconds: a speaker jingle and the title, a greetings scene, a random walk, an
interlude, and a deep Mandelbrot zoom; then the farewell on the console. With \fB\-L\fR the pass repeats until it
is stopped.
.PP
The demo reads one file, its font \fIBIOSTEXT.DAT\fR, from its DOS current directory (see \fBFILES\fR).
)";

// Raw roff: \- is a minus sign, and \fB, \fI and \fR switch to bold, italic and roman. The option
// names are typed by hand here, not taken from the table, so a renamed option must be changed in
// this text as well.
constexpr const char* kFrontEnds = R"(.SH "FRONT ENDS"
Without \fB\-\-frontend\fR, the demo plays in a window when there is a display, else in the terminal when standard
output is one, else headless.
.TP
.B window
The picture at 4:3, at the largest whole scale that fits the desktop (or \fB\-\-scale\fR), with the speaker's
sound. Resizing the window letterboxes the picture. The window opens on the display that \fBDISPLAY\fR or
\fBWAYLAND_DISPLAY\fR names; where none answers, \fB\-\-frontend=window\fR stops with exit status 2 and the default
choice goes on to the terminal.
.TP
.B terminal
The picture in coloured half blocks, fitted to the terminal and refitted when it is resized, with the sound. The
terminal is given back as it was however the run ends, and the farewell stays on its normal screen. It needs
\fBTERM\fR to name a terminal other than \fBdumb\fR.
.TP
.B headless
No picture and no sound, as fast as the machine allows: for dumps and recordings, whose progress shows on
standard error. A run that comes to headless only because there is neither a display nor a terminal says so in
one line.
.PP
\fBSound.\fR The PC speaker is heard through the audio device, a few hundredths of a second behind the picture.
Without an audio device the demo plays silently and says so in one line; \fB\-\-mute\fR turns the sound off.
.PP
\fBRecordings.\fR \fB\-\-wav\fR writes the speaker's sound; \fB\-\-record\fR writes a video with its sound:
\fI.mp4\fR to share, \fI.mkv\fR for an exact, lossless copy of every frame. Every file the program writes appears
under its name whole or not at all. A run that is interrupted, or a full disk, keeps what was recorded so far (an
MP4 on a full disk excepted), and a line on standard error names each file and what it holds.
)";

// CONTROLS, from the front ends' table of keys.
std::string Controls() {
  // The line after .SH is plain text and forms the section's opening paragraph; the tagged entries
  // follow it.
  std::string text = ".SH CONTROLS\nThe demo itself reads no keys; the front ends answer to these.\n";
  for (const frontends::ControlRow& row : frontends::Controls()) {
    const std::string where = row.frontend == "any" ? "in every front end" : "in the " + std::string(row.frontend);
    // The keys' line starts with a font escape, so it cannot be taken for a request. The action
    // starts a line of its own with text from the table and therefore needs RoffLine.
    text += ".TP\n\\fB" + RoffInline(row.keys) + "\\fR (" + where + ")\n" + RoffLine(RoffInline(row.action)) + "\n";
  }
  return text;
}

// .BR sets its arguments alternately in bold and roman, which leaves the comma between two
// variable names roman.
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

// These command lines are fixed text as well: nothing checks them against the option table when an
// option or one of its values changes.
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
  // A section with a heading but no usable text gives an empty string, which ManPage does not
  // treat as an error.
  std::string out;
  for (const MarkdownBlock& block : MarkdownBlocks(lines)) {
    // A block with rows is a table. Skipping it leaves the paragraphs around it in their order.
    if (!with_tables && !block.rows.empty()) continue;
    if (block.rows.empty()) {
      // The first paragraph follows the .SH line directly; later ones need .PP, which also ends
      // the indentation of a tagged list before them.
      out += (out.empty() ? "" : ".PP\n") + RoffLine(RoffInline(block.paragraph)) + "\n";
      continue;
    }
    for (const auto& row : block.rows) {
      // A tagged paragraph needs a tag and a body, so a row with a single cell is left out. Cells
      // after the second are not shown.
      if (row.size() < 2) continue;
      out += ".TP\n" + RoffLine(RoffInline(row[0])) + "\n" + RoffLine(RoffInline(row[1])) + "\n";
    }
  }
  return out;
}

// Gives one of three forms: --name alone, --name=VALUE with the value in italics, or --name=a|b
// with each choice in bold and the bars in roman. For the name start-at the result begins
// \fB\-\-start\-at\fR. It always starts with a backslash, so the caller can put it on a line of
// its own without RoffLine.
std::string OptionUsage(const driver::OptionRow& row) {
  std::string usage = "\\fB\\-\\-" + RoffLiteral(row.name) + "\\fR";
  // Without a value the choices are not looked at.
  if (row.value.empty()) return usage;
  usage += "=";
  if (row.choices.empty()) return usage + "\\fI" + RoffLiteral(row.value) + "\\fR";
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    // The bar goes before each choice but the first and outside the bold, so it reads as a
    // separator and not as something to type.
    usage += (i == 0 ? "\\fB" : "|\\fB") + RoffLiteral(row.choices[i]) + "\\fR";
  }
  return usage;
}

std::string Files() {
  // Both directories are fixed when the program is built. As literals their hyphens become minus
  // signs and any markdown marks in them stay as they are.
  const std::string data = RoffLiteral(QUORL_DATA_DIR_FROM_PROGRAM);
  const std::string modules = RoffLiteral(QUORL_MODULE_DIR_FROM_PROGRAM);
  // Neighbouring string literals join before any + is applied, so a line without a comma or +
  // continues the one above. The newlines inside the literals are what separate requests from
  // text.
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
  constexpr int kSections = 3;
  std::string sections[kSections];
  // The order here fixes the indices used below: 0 for the demo's arguments, 1 for the options, 2
  // for the exit codes.
  const std::string_view headings[kSections] = {kDemoArguments, kOptions, kExitCodes};
  for (int i = 0; i < kSections; ++i) {
    const auto lines = MarkdownSection(readme, headings[i]);
    if (!lines) {
      // The first heading not found ends the work, so further missing ones are not reported in the
      // same run. On success the caller's error is left untouched.
      error = "README.md has no section \"" + std::string(headings[i]) + "\"";
      return {};
    }
    // The options come from the option table, not the README's own table.
    sections[i] = SectionText(*lines, headings[i] != kOptions);
  }

  // In roff a line starting with .\" is a comment, so this notice stays in the source and is not
  // shown to the reader.
  std::string page = ".\\\" Generated by quorl_describe from the option table, the key table and README.md.\n";
  // QUORL_VERSION is joined to its neighbours as a string literal, so the build must define it
  // with its quotes.
  page += ".TH QUORL 6 \"\" \"quorl " QUORL_VERSION "\" \"Games\"\n";
  page += ".SH NAME\nquorl \\- a 1990s DOS VGA demo, played on an emulated PC\n";
  page += ".SH SYNOPSIS\n.B quorl\n[\\fIOPTION\\fR]... [\\fB\\-L\\fR | \\fB\\-?\\fR | \\fB/?\\fR]\n";
  page += kDescription;
  page += ".SH \"DEMO ARGUMENTS\"\n" + sections[0];
  // The README's paragraphs about the options come first, as an introduction to the list made from
  // the table.
  page += ".SH OPTIONS\n" + sections[1];
  for (const driver::OptionRow& row : table) {
    // The help text may hold markdown spans, hence RoffInline, where the option's name is taken
    // literally.
    page += ".TP\n" + OptionUsage(row) + "\n" + RoffLine(RoffInline(row.help)) + "\n";
  }
  page += kFrontEnds;
  page += Controls();
  page += Files();
  page += ".SH \"EXIT STATUS\"\n" + sections[2];
  page += kEnvironment;
  page += kExamples;
  return page;
}

}  // namespace tools
