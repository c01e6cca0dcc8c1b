/*
 * Keeps the keys of the window and the terminal in one table, from which key lookup, key repeat,
 * the short key list and the keys section of --help are all drawn. A key becomes an action through
 * ActionOfKey; AsksTheRun tells whether that action concerns the run, and AskTheRun passes the
 * request to the session's control. A new key needs only a row, but a new action must also be
 * considered in the switches of both those functions.
 */
#include "common/controls.h"

#include <algorithm>

namespace frontends {

namespace {

bool ServesFrontend(const ControlRow& row, std::string_view frontend) {
  return row.frontend == frontend || row.frontend == "window and terminal" || row.frontend == "any";
}

}  // namespace

const std::vector<ControlRow>& Controls() {
  using K = Key;
  using A = KeyAction;
  // Built on the first call and kept until the program ends, so references to the rows stay valid.
  // A row without bindings only documents something, and one with an empty label stays out of the
  // short key list.
  static const std::vector<ControlRow> rows = {
      {"window and terminal", "Space", "pauses and resumes: the clock and the sound stand still, the picture stays",
       {{{K::Space, A::PauseResume}}}, false, "SPACE", "PAUSE / PLAY"},
      {"window and terminal", "`.` and `,`", "one frame forward or back, paused there (held, it steps on)",
       {{{K::Period, A::FrameForward}, {K::Comma, A::FrameBack}}}, true, ". ,", "FRAME ON / BACK"},
      {"window and terminal", "\u2190 and \u2192", "5 s back or forward", {{{K::Left, A::SeekBack}, {K::Right, A::SeekForward}}},
       true, "LEFT RIGHT", "5 S BACK / ON"},
      {"window and terminal", "PgUp and PgDn",
       "back to the start of the part on show, or on to the next part (title, greetings, walk, interlude, the "
       "finished Mandelbrot); within a part's first second, PgUp goes to the part before",
       {{{K::PageUp, A::PreviousMark}, {K::PageDown, A::NextMark}}}, false, "PGUP PGDN", "PART BACK / ON"},
      {"window and terminal", "Home", "the start of the pass", {{{K::Home, A::PassStart}}}, false, "HOME",
       "START OF THE PASS"},
      {"window", "`f`, Alt+Enter", "fullscreen on and off", {{{K::F, A::Fullscreen}}}, false, "F", "FULLSCREEN"},
      {"window and terminal", "`s`, F12 in the window",
       "saves the frame as `quorl-NNNN.png` (1600\u00D71200, square pixels at 4:3, each screen pixel 5\u00D76, the "
       "DAC's colours) in the working directory",
       {{{K::S, A::Screenshot}, {K::F12, A::Screenshot}}}, false, "S", "SAVE THE PICTURE"},
      {"window and terminal", "`m`", "mutes the sound, and brings it back", {{{K::M, A::Mute}}}, false, "M", "MUTE"},
      {"window and terminal", "`o`",
       "shows or hides the timeline: the time, the length, the part on show and where each part starts; it shows "
       "for 2 s after a seek, and while paused",
       {{{K::O, A::Timeline}}}, false, "O", "TIMELINE"},
      {"window and terminal", "`?`", "shows or hides the list of keys", {{{K::Question, A::Help}}}, false, "?", "KEYS"},
      {"window", "a click on the timeline", "seeks there", {}, false, "", ""},
      {"window", "Esc, `q`, or the close button", "ends the run (exit code 255)", {{{K::Escape, A::End}, {K::Q, A::End}}}, false,
       "ESC Q", "END"},
      {"terminal", "Esc, `q`, Ctrl+C", "ends the run, the terminal restored (exit code 255)",
       {{{K::Escape, A::End}, {K::Q, A::End}}}, false, "ESC Q", "END"},
      {"terminal", "Ctrl+Z",
       "gives the terminal back and stops; `fg` redraws the picture and goes on, the clock and sound paused "
       "meanwhile", {}, false, "", ""},
      {"any", "Ctrl+C, SIGTERM, SIGHUP, SIGQUIT", "ends the run (exit code 255)", {}, false, "", ""},
  };
  return rows;
}

// The first row that serves the front end and binds the key wins. F gives Fullscreen for "window"
// but nothing for "terminal", whose rows do not bind it.
std::optional<KeyAction> ActionOfKey(Key key, std::string_view frontend) {
  if (key == Key::None) return std::nullopt;
  for (const ControlRow& row : Controls()) {
    if (!ServesFrontend(row, frontend)) continue;
    for (const KeyBinding& bind : row.binds) {
      if (bind.key == key) return bind.does;
    }
  }
  return std::nullopt;
}

// The flag belongs to a whole row, so both actions of a pair repeat alike, and the answer is the
// same for every front end.
bool KeyRepeats(KeyAction action) {
  return std::any_of(Controls().begin(), Controls().end(), [action](const ControlRow& row) {
    return row.repeats && std::any_of(row.binds.begin(), row.binds.end(),
                                      [action](const KeyBinding& bind) { return bind.does == action; });
  });
}

bool AsksTheRun(KeyAction action) {
  switch (action) {
    case KeyAction::Fullscreen:
    case KeyAction::Screenshot:
    case KeyAction::Mute:
    case KeyAction::Timeline:
    case KeyAction::Help:
    case KeyAction::None: return false;
    // An action not listed above counts as one for the run. End is among these, although AskTheRun
    // does nothing with it and returns false.
    default: return true;
  }
}

bool AskTheRun(KeyAction action, session::Control& control, const std::function<void()>& before_seek) {
  switch (action) {
    case KeyAction::PauseResume: control.TogglePause(); return true;
    case KeyAction::FrameForward: control.Step(1); return true;
    case KeyAction::FrameBack: control.Step(-1); return true;
    default: break;
  }
  const auto seek = [&](auto request) {
    // before_seek runs ahead of the request, and only for the five seeks; pausing and single
    // frames bypass it. It must hold a callable, since calling an empty std::function throws.
    before_seek();
    request();
    return true;
  };
  switch (action) {
    case KeyAction::SeekBack: return seek([&] { control.SeekBy(-5.0); });
    case KeyAction::SeekForward: return seek([&] { control.SeekBy(5.0); });
    case KeyAction::PreviousMark: return seek([&] { control.SeekMark(-1); });
    case KeyAction::NextMark: return seek([&] { control.SeekMark(1); });
    case KeyAction::PassStart: return seek([&] { control.SeekPassStart(); });
    default: return false;
  }
}

std::vector<std::string> KeyHelpLines(std::string_view frontend) {
  std::vector<std::string> lines;
  for (const ControlRow& row : Controls()) {
    if (row.label.empty() || !ServesFrontend(row, frontend)) continue;
    std::string line(row.label);
    // Pads to 11 characters, or to one more than a longer label, so a space always separates label
    // and text. The size is in bytes, which equals columns only while labels are plain ASCII.
    line.resize(std::max<std::size_t>(line.size() + 1, 11), ' ');
    lines.push_back(line + std::string(row.brief));
  }
  return lines;
}

std::string KeysForHelp() {
  constexpr std::size_t kTextColumn = 24;
  constexpr std::size_t kWidth = 80;
  // Columns on screen: a UTF-8 character is one, however many bytes.
  const auto columns = [](std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      // Skips UTF-8 continuation bytes (10xxxxxx): the left arrow is three bytes, E2 86 90, and
      // counts once.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  std::string text = "\nkeys in the window and the terminal:\n";
  for (const ControlRow& row : Controls()) {
    if (row.frontend == "any") continue;
    std::string keys(row.keys);
    keys.erase(std::remove(keys.begin(), keys.end(), '`'), keys.end());
    if (row.frontend != "window and terminal") keys += " (" + std::string(row.frontend) + ")";
    std::string line = "  " + keys;
    // Keys that reach column 23 get a line of their own: "  f, Alt+Enter (window)" is 23 columns
    // wide and does. This also keeps the unsigned subtraction below from wrapping round.
    if (columns(line) + 1 >= kTextColumn) {
      text += line + "\n";
      line.clear();
    }
    line.append(kTextColumn - columns(line), ' ');
    // The action's first clause, wrapped at word ends.
    std::string_view action = row.action;
    // Cuts at whichever comes first, ": " or " (", so "ends the run (exit code 255)" becomes "ends
    // the run". With neither present, both searches give npos and the whole text stays. The
    // punctuation in the table therefore decides what --help shows.
    action = action.substr(0, std::min(action.find(": "), action.find(" (")));
    std::string action_text(action);
    action_text.erase(std::remove(action_text.begin(), action_text.end(), '`'), action_text.end());
    std::size_t at = 0;
    while (at < action_text.size()) {
      std::size_t end = action_text.find(' ', at);
      if (end == std::string::npos) end = action_text.size();
      const std::string word = action_text.substr(at, end - at);
      // Being past the text column means the line already holds a word. Without that test, a word
      // too wide for the line would leave an empty line before it.
      if (columns(line) > kTextColumn && columns(line) + 1 + columns(word) > kWidth) {
        text += line + "\n";
        line.assign(kTextColumn, ' ');
      }
      if (columns(line) > kTextColumn) line += ' ';
      line += word;
      // Steps over the space; after the last word this lands beyond the size and ends the loop.
      at = end + 1;
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace frontends
