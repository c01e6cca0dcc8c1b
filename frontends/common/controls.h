#pragma once
// The keys and signals each front end answers to, one row each: what the
// window and the terminal act on, the on-screen key help, --help, the
// README's "Controls" table and the manual page's CONTROLS all read these
// rows.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/control.h"

namespace frontends {

// What a key asks of the player.
enum class KeyAction : std::uint8_t {
  None,
  PauseResume,
  FrameForward,
  FrameBack,
  SeekBack,
  SeekForward,
  PreviousMark,
  NextMark,
  PassStart,
  Fullscreen,
  Screenshot,
  Mute,
  Timeline,
  Help,
  End,
};

// A key as the front ends tell it, whatever sent it: a window's key code or
// a terminal's byte sequence.
enum class Key : std::uint8_t {
  None,
  Space,
  Period,
  Comma,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  F,
  S,
  M,
  O,
  Question,
  Escape,
  Q,
  F12,
};

struct KeyBinding {
  Key key = Key::None;
  KeyAction does = KeyAction::None;
};

struct ControlRow {
  std::string_view frontend;  // "window", "terminal", "window and terminal", or "any"
  std::string_view keys;
  std::string_view action;    // markdown inline text: `code` for file names
  std::array<KeyBinding, 2> binds{};  // what each key of the row does
  bool repeats = false;               // a held key does it again and again
  // For the key help on screen, in the project's font (ASCII, shown upper case).
  std::string_view label;
  std::string_view brief;
};

const std::vector<ControlRow>& Controls();

// Which front end asks: "window" or "terminal".
std::optional<KeyAction> ActionOfKey(Key key, std::string_view frontend);
// Whether a held key repeats its action.
bool KeyRepeats(KeyAction action);
// Whether the action is a request of the run (pause, step, seek, end),
// which takes effect only after the frame on show.
bool AsksTheRun(KeyAction action);
// Asks the run for what a pause, step or seek key means; `before_seek`
// runs first for a seek (a front end fades its sound and shows the
// timeline). False for the keys that belong to the front end, End among
// them, which ask nothing here.
bool AskTheRun(KeyAction action, session::Control& control, const std::function<void()>& before_seek);
// The key help, one line per row that a key of `frontend` does.
std::vector<std::string> KeyHelpLines(std::string_view frontend);
// The keys for --help: one line per row of the window and the terminal.
std::string KeysForHelp();

}  // namespace frontends
