/*
 * Runs an Xvfb server that picks its own display number, and reports whether its pointer can be
 * seen. The constructor blocks until the server has announced its number on standard error or ten
 * seconds have passed, leaving either a display name or a reason. PointerVisible then connects to
 * that display as a separate client, independent of the program under test.
 */
#include "support/virtual_display.h"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>

#if __has_include(<X11/extensions/Xfixes.h>)
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// Set only where the XFixes header is installed; elsewhere PointerVisible compiles to a plain
// "unknown".
#define QUORL_TEST_XFIXES 1
#endif

namespace testing_support {

VirtualDisplay::VirtualDisplay(int width, int height) {
  if (!ToolAvailable("Xvfb")) {
    why_not_ = "Xvfb is not installed";
    return;
  }
  struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    std::string number;
  };
  // The callback holds its own reference, so a line arriving after the constructor has returned
  // still finds the mutex and string alive.
  const auto told = std::make_shared<Told>();
  ChildSetup setup;
  setup.program = "Xvfb";
  // The server writes the number of the display it took to the descriptor given.
  setup.on_stderr_line = [told](const std::string& line, double) {
    // The number shares standard error with the server's messages, so only a line made up entirely
    // of digits is taken: "99" counts, "error 5" does not.
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
    const std::scoped_lock lock(told->mutex);
    told->number = line;
    told->changed.notify_all();
  };
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Without -noreset the server resets whenever its last client leaves, and
  // turns away a client that comes meanwhile: the next program of a test.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"-displayfd", "2", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      std::filesystem::temp_directory_path(), setup);
  std::unique_lock lock(told->mutex);
  // The predicate is tested before sleeping, so a number that came before this point is not
  // missed.
  if (told->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !told->number.empty(); })) {
    display_ = ":" + told->number;
  } else {
    why_not_ = "Xvfb did not start";
  }
}

void VirtualDisplay::Signal(int signal_number) const {
  if (server_) server_->Signal(signal_number);
}

// No value means the question could not be answered, which callers must keep apart from false, a
// hidden pointer.
std::optional<bool> VirtualDisplay::PointerVisible() const {
#ifdef QUORL_TEST_XFIXES
  // Loaded, not linked: the support library serves builds without X too.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xfixes = ::dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr || xfixes == nullptr || display_.empty()) return std::nullopt;
  // decltype takes the signature from the header without creating a reference the linker would
  // have to resolve.
  const auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(::dlsym(xlib, "XOpenDisplay"));
  const auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(::dlsym(xlib, "XCloseDisplay"));
  const auto free = reinterpret_cast<decltype(&XFree)>(::dlsym(xlib, "XFree"));
  const auto cursor_image =
      reinterpret_cast<decltype(&XFixesGetCursorImage)>(::dlsym(xfixes, "XFixesGetCursorImage"));
  if (open_display == nullptr || close_display == nullptr || free == nullptr || cursor_image == nullptr) {
    return std::nullopt;
  }
  Display* display = open_display(display_.c_str());
  if (display == nullptr) return std::nullopt;
  std::optional<bool> visible;
  if (XFixesCursorImage* image = cursor_image(display)) {
    visible = false;
    // The top byte of each 32-bit ARGB pixel is its alpha, so 0xFF000000 is opaque black and
    // counts as visible. A pointer is hidden only when each pixel is fully transparent.
    for (int i = 0; i < image->width * image->height; ++i) visible = *visible || (image->pixels[i] >> 24) != 0;
    free(image);
  }
  close_display(display);
  return visible;
#else
  return std::nullopt;
#endif
}

}  // namespace testing_support
