#include "support/virtual_display.h"

#include <condition_variable>
#include <mutex>

namespace testing_support {

VirtualDisplay::VirtualDisplay() {
  if (!ToolAvailable("Xvfb")) {
    why_not_ = "Xvfb is not installed";
    return;
  }
  struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    std::string number;
  };
  const auto told = std::make_shared<Told>();
  ChildSetup setup;
  setup.program = "Xvfb";
  // The server writes the number of the display it took to the descriptor given.
  setup.on_stderr_line = [told](const std::string& line, double) {
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
    const std::scoped_lock lock(told->mutex);
    told->number = line;
    told->changed.notify_all();
  };
  const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"-displayfd", "2", "-screen", "0", screen, "-nolisten", "tcp"},
      std::filesystem::temp_directory_path(), setup);
  std::unique_lock lock(told->mutex);
  if (told->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !told->number.empty(); })) {
    display_ = ":" + told->number;
  } else {
    why_not_ = "Xvfb did not start";
  }
}

}  // namespace testing_support
