#include "window/renderer_choice.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace frontends {

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool GpuDeviceReadable() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  // The proprietary NVIDIA driver may run without render nodes.
  return access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

// Asks the X server named by DISPLAY for the extensions through which GL
// reaches a GPU. Xlib is taken from where SDL itself loads it, so the
// program does not link it; one extra connection, a few round trips.
std::optional<bool> XServerRendersOnGpu() {
  if (!EnvironmentSet("DISPLAY")) return std::nullopt;
  // SDL will not go to X (a server that did not answer, or the user's
  // choice): nothing to ask, and a silent server would hold the call.
  const char* drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (drivers != nullptr && std::strstr(drivers, "x11") == nullptr) return std::nullopt;
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return std::nullopt;
  using OpenDisplay = Display* (*)(const char*);
  using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
  using CloseDisplay = int (*)(Display*);
  const auto open_display = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(xlib, "XOpenDisplay"));
  const auto query_extension = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
  const auto close_display = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(xlib, "XCloseDisplay"));
  std::optional<bool> answer;
  Display* display = open_display != nullptr ? open_display(nullptr) : nullptr;
  if (display != nullptr && query_extension != nullptr && close_display != nullptr) {
    answer = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0;
      int event = 0;
      int error = 0;
      if (query_extension(display, extension, &opcode, &event, &error) != 0) answer = true;
    }
    close_display(display);
  }
  SDL_UnloadObject(xlib);
  return answer;
}

}  // namespace

RendererChoice ChooseRenderer(const RenderHost& host) {
  if (host.driver_set_by_user) return RendererChoice::kAsUserSet;
  if (host.gl_forced_to_software || !host.gpu_device_readable) return RendererChoice::kSoftware;
  // Wayland without X, or a server that would not answer: keep SDL's pick.
  if (host.x_server_renders_on_gpu == false) return RendererChoice::kSoftware;
  return RendererChoice::kAccelerated;
}

RenderHost ProbeRenderHost() {
  RenderHost host;
  host.driver_set_by_user = std::getenv(SDL_HINT_RENDER_DRIVER) != nullptr;
  const char* software_gl = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  host.gl_forced_to_software = software_gl != nullptr && software_gl[0] != '\0' && std::strcmp(software_gl, "0") != 0;
  if (host.driver_set_by_user || host.gl_forced_to_software) return host;
  host.gpu_device_readable = GpuDeviceReadable();
  if (host.gpu_device_readable) host.x_server_renders_on_gpu = XServerRendersOnGpu();
  return host;
}

void ApplyRendererChoice(RendererChoice choice) {
  if (choice != RendererChoice::kSoftware) return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace frontends
