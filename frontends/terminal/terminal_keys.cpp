#include "terminal/terminal_keys.h"

namespace frontends {

namespace {

constexpr char kEscape = '\x1b';

Key KeyOfByte(char byte) {
  switch (byte) {
    case ' ': return Key::Space;
    case '.': return Key::Period;
    case ',': return Key::Comma;
    case 's': return Key::S;
    case 'm': return Key::M;
    case 'o': return Key::O;
    case 'q': return Key::Q;
    case '?': return Key::Question;
    default: return Key::None;
  }
}

// CSI sequences (ESC [ parameters final) and SS3 ones (ESC O final), as
// xterm and its kin send them in normal and application cursor mode.
Key KeyOfSequence(std::string_view sequence) {
  const char final_byte = sequence.back();
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  if (parameters.find(';') != std::string_view::npos) return Key::None;  // a modifier: Ctrl, Shift, Alt
  if (parameters.empty()) {
    switch (final_byte) {
      case 'C': return Key::Right;
      case 'D': return Key::Left;
      case 'H': return Key::Home;
      default: return Key::None;
    }
  }
  if (final_byte != '~') return Key::None;
  if (parameters == "5") return Key::PageUp;
  if (parameters == "6") return Key::PageDown;
  if (parameters == "1" || parameters == "7") return Key::Home;
  return Key::None;
}

}  // namespace

void TerminalKeys::EndSequence() {
  pending_.clear();
  pending_since_.reset();
}

void TerminalKeys::Byte(char byte, Clock::time_point now) {
  if (!pending_.empty() && pending_ == std::string(1, kEscape) && now - *pending_since_ >= kSequenceTimeout) {
    // The ESC stood alone before this byte came.
    keys_.push_back(Key::Escape);
    EndSequence();
  }
  if (byte == kEscape) {
    // A new ESC ends whatever sequence it cuts short.
    EndSequence();
    pending_ = std::string(1, kEscape);
    pending_since_ = now;
    return;
  }
  if (pending_.empty()) {
    if (const Key key = KeyOfByte(byte); key != Key::None) keys_.push_back(key);
    return;
  }
  pending_ += byte;
  if (pending_.size() == 2) {
    if (byte != '[' && byte != 'O') EndSequence();  // Alt+key
    return;
  }
  const bool csi = pending_[1] == '[';
  const auto code = static_cast<unsigned char>(byte);
  if (csi && code >= 0x20 && code <= 0x3F && pending_.size() < 16) return;  // parameters go on
  if (code >= 0x40 && code <= 0x7E) {
    if (const Key key = KeyOfSequence(pending_); key != Key::None) keys_.push_back(key);
  }
  EndSequence();
}

void TerminalKeys::Feed(std::string_view bytes, Clock::time_point now) {
  for (const char byte : bytes) Byte(byte, now);
}

std::vector<Key> TerminalKeys::Take(Clock::time_point now) {
  if (pending_ == std::string(1, kEscape) && now - *pending_since_ >= kSequenceTimeout) {
    keys_.push_back(Key::Escape);
    EndSequence();
  }
  std::vector<Key> keys;
  keys.swap(keys_);
  return keys;
}

}  // namespace frontends
