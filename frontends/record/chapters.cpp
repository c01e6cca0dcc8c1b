#include "record/chapters.h"

#include "driver/pass.h"

namespace frontends {

std::string ChapterTitle(std::uint32_t pass, std::string_view part) {
  std::string title(part);
  if (title == "walk") title = "random walk";
  if (!title.empty()) title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return pass > 1 ? title + " (pass " + std::to_string(pass) + ")" : title;
}

void ChapterMarks::OnStep(std::uint32_t pass, std::size_t step) {
  // A chapter for each mark of the timeline: the steps after a mark until
  // the next (the interlude's, and the Mandelbrot scan behind its words)
  // are its chapter.
  const std::string title = ChapterTitle(pass, driver::MarkOfStep(step));
  if (title != current_) begun_ = title;
}

void ChapterMarks::OnFrame(std::int64_t frame, const std::function<void(std::int64_t, const std::string&)>& mark) {
  if (!begun_) return;
  current_ = *begun_;
  begun_.reset();
  mark(frame, current_);
}

}  // namespace frontends
