#pragma once
// A recording's chapters: one at each mark of each pass (title, greetings,
// walk, interlude, the finished Mandelbrot picture), starting at the mark's
// first recorded frame. A part that takes no time (the greetings at
// --speed=max) gives way to the one that starts on the same frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace frontends {

// "Title", "Greetings", ..., with " (pass N)" from the second pass on.
std::string ChapterTitle(std::uint32_t pass, std::string_view part);

class ChapterMarks {
 public:
  // A step of the pass begins (as Frontend::OnStep).
  void OnStep(std::uint32_t pass, std::size_t step);
  // A frame is recorded with this number: a part begun since the last
  // frame is marked at it through `mark` (frame number, title).
  void OnFrame(std::int64_t frame, const std::function<void(std::int64_t, const std::string&)>& mark);

 private:
  std::optional<std::string> begun_;  // the title of a part begun since the last frame
  std::string current_;
};

}  // namespace frontends
