/*
 * Questions and watches the X server through Xlib functions looked up at run time. The entry
 * points get these from LoadXlib and fall back to a default result, or do nothing, when it returns
 * null. The probe shares a locked Connection with a detached thread, while the error watch keeps
 * its callback and the handlers it replaced in globals, so there is one watch per process.
 */
#include "window/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace frontends {

namespace {

// The few Xlib calls made here, from the library SDL loads; it stays loaded.
struct Xlib {
  // decltype takes only the type from the header, so naming the function here creates no link
  // dependency.
  decltype(&XOpenDisplay) open_display = nullptr;
  decltype(&XCloseDisplay) close_display = nullptr;
  decltype(&XSetIOErrorHandler) set_io_error_handler = nullptr;
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XDefaultRootWindow) default_root_window = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XGetWindowProperty) get_window_property = nullptr;
  decltype(&XFree) free = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(::dlsym(library, name));
  return into != nullptr;
}

// The static is initialised once, even with several threads calling, and a failure is remembered
// as well: there is no second attempt. One missing function makes the whole table unavailable, so
// callers need not check single pointers.
const Xlib* LoadXlib() {
  static const std::optional<Xlib> loaded = []() -> std::optional<Xlib> {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Xlib x;
    const bool found = Find(library, "XOpenDisplay", x.open_display) &&
                       Find(library, "XCloseDisplay", x.close_display) &&
                       Find(library, "XSetIOErrorHandler", x.set_io_error_handler) &&
                       Find(library, "XSetErrorHandler", x.set_error_handler) &&
                       Find(library, "XDefaultRootWindow", x.default_root_window) &&
                       Find(library, "XGetWindowAttributes", x.get_window_attributes) &&
                       Find(library, "XInternAtom", x.intern_atom) &&
                       Find(library, "XGetWindowProperty", x.get_window_property) && Find(library, "XFree", x.free);
    if (!found) return std::nullopt;
    return x;
  }();
  return loaded ? &*loaded : nullptr;
}

// Xlib's handlers receive no user data, so the callback has to be reachable from a global.
void (*g_on_lost)(const std::string&) = nullptr;
XIOErrorHandler g_xlib_io_handler = nullptr;
XErrorHandler g_xlib_handler = nullptr;

int OnConnectionBroken(Display*) {
  if (g_on_lost != nullptr) g_on_lost("the connection to the display was lost");
  // Not reached: on_lost does not return.
  return 0;
}

// Any error that reaches here would have ended the program through Xlib's
// own handler: SDL catches those it expects with handlers of its own.
int OnRequestRefused(Display*, XErrorEvent* error) {
  if (g_on_lost == nullptr) return 0;
  // Both codes mean that the target no longer exists. Others are reported by number: a BadMatch
  // (8) on request 42 reads "X error 8, request 42".
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    g_on_lost("the window was destroyed");
  } else {
    g_on_lost("the display refused a request (X error " + std::to_string(error->error_code) + ", request " +
              std::to_string(error->request_code) + ")");
  }
  return 0;
}
}  // namespace

// Owned jointly by the probe and its thread, so it lives until the later of the two is done. The
// mutex guards the fields below it, and under it exactly one side closes the display.
struct XServerProbe::Connection {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<XServerAnswer> answer;
  Display* display = nullptr;
  bool abandoned = false;
};

XServerAnswer XServerProbe::Ask(const std::string& display_name, std::chrono::milliseconds limit) {
  const Xlib* x = LoadXlib();
  // Without Xlib there is nothing to ask with; SDL finds out for itself.
  if (x == nullptr) return XServerAnswer::kAnswers;
  connection_ = std::make_shared<Connection>();
  // The thread may outlast both this call and the probe, so it captures copies and never `this`.
  std::thread([connection = connection_, display_name, x] {
    // Connects before locking: wait_for must retake the mutex to return, so holding it here would
    // defeat the limit.
    Display* display = x->open_display(display_name.c_str());
    const std::scoped_lock lock(connection->mutex);
    // The probe has already gone, so nobody else would close this display.
    if (connection->abandoned) {
      if (display != nullptr) x->close_display(display);
      return;
    }
    connection->display = display;
    connection->answer = display != nullptr ? XServerAnswer::kAnswers : XServerAnswer::kRefuses;
    connection->done.notify_all();
  }).detach();
  std::unique_lock lock(connection_->mutex);
  // The predicate covers an answer that came before the wait, and spurious wakeups. With a limit
  // of 2 s and a reply after 5 s this returns kSilent; the late display is then closed by the
  // probe's destructor, or by the thread if the probe has gone.
  const bool answered = connection_->done.wait_for(lock, limit, [&] { return connection_->answer.has_value(); });
  return answered ? *connection_->answer : XServerAnswer::kSilent;
}

XServerProbe::~XServerProbe() {
  if (!connection_) return;
  const std::scoped_lock lock(connection_->mutex);
  connection_->abandoned = true;
  // LoadXlib cannot be null here, because a display exists only after it succeeded.
  if (connection_->display != nullptr) LoadXlib()->close_display(connection_->display);
  connection_->display = nullptr;
}

XWindowManager FindXWindowManager(void* x_display) {
  const Xlib* x = LoadXlib();
  auto* display = static_cast<Display*>(x_display);
  if (x == nullptr || display == nullptr) return XWindowManager::kNone;
  const Window root = x->default_root_window(display);
  // A running manager redirects the root window's children to itself; the
  // properties below may outlive a manager that has gone.
  XWindowAttributes root_attributes{};
  // all_event_masks joins the masks of all clients, so another client's selection shows up here.
  if (x->get_window_attributes(display, root, &root_attributes) == 0 ||
      (root_attributes.all_event_masks & SubstructureRedirectMask) == 0) {
    return XWindowManager::kNone;
  }
  // True means look up only: a name that nobody has interned gives None, and then no manager can
  // be offering it.
  const Atom supported = x->intern_atom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = x->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == None || fullscreen == None) return XWindowManager::kWithoutFullscreen;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = x->get_window_property(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                                            &count, &remaining, &data);
  bool offered = false;
  if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
    // Xlib hands out format 32 items as C longs, even where those are 64 bits wide, so they are
    // read as Atom.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) offered = offered || atoms[i] == fullscreen;
  }
  // Outside the check above, since Xlib may allocate data even when the property is not of the
  // expected kind.
  if (data != nullptr) x->free(data);
  return offered ? XWindowManager::kTakesFullscreen : XWindowManager::kWithoutFullscreen;
}

void WatchXConnection(void (*on_lost)(const std::string& what)) {
  const Xlib* x = LoadXlib();
  if (x == nullptr) return;
  // Set before the handlers go in, as they may be called as soon as they are installed.
  g_on_lost = on_lost;
  const XIOErrorHandler previous_io = x->set_io_error_handler(&OnConnectionBroken);
  // On a repeated call the previous handler is this file's own; saving it would lose the one to
  // restore.
  if (previous_io != &OnConnectionBroken) g_xlib_io_handler = previous_io;
  const XErrorHandler previous = x->set_error_handler(&OnRequestRefused);
  if (previous != &OnRequestRefused) g_xlib_handler = previous;
}

void StopWatchingXConnection() {
  const Xlib* x = LoadXlib();
  // Without a watch the saved handlers may be null, which would make Xlib install its defaults
  // over SDL's.
  if (x == nullptr || g_on_lost == nullptr) return;
  x->set_io_error_handler(g_xlib_io_handler);
  x->set_error_handler(g_xlib_handler);
  // Cleared last, so the handlers above never run without a callback while still installed.
  g_on_lost = nullptr;
}

}  // namespace frontends
