#pragma once
// Which SDL renderer the window uses. Without a GPU, SDL's accelerated
// renderer lands on a GL rasteriser running on the CPU, which costs several
// times what SDL's own software renderer does and about 70 ms to start, so
// the window asks for the software renderer where the host plainly has no
// GPU rendering to offer.

#include <optional>

namespace frontends {

struct RenderHost {
  // SDL_RENDER_DRIVER is set: the user's choice stands.
  bool driver_set_by_user = false;
  // LIBGL_ALWAYS_SOFTWARE asks GL to rasterise on the CPU.
  bool gl_forced_to_software = false;
  // A GPU device node the process may open (/dev/dri/renderD*, /dev/nvidiactl).
  bool gpu_device_readable = false;
  // Whether the X server can hand rendering to a GPU (it offers DRI3, DRI2 or
  // NV-GLX; a virtual server such as Xvfb offers none of them); empty when
  // there is no X display to ask.
  std::optional<bool> x_server_renders_on_gpu;
};

enum class RendererChoice {
  kAsUserSet,    // leave SDL's hints alone
  kAccelerated,  // SDL's default pick
  kSoftware,     // SDL's software renderer, window surface without GL
};

RendererChoice ChooseRenderer(const RenderHost& host);

// Looks at the environment, /dev and the X server (only as far as the answer
// still depends on it); before SDL starts its video subsystem.
RenderHost ProbeRenderHost();

// Sets SDL's hints for the choice; call before SDL_InitSubSystem(SDL_INIT_VIDEO).
void ApplyRendererChoice(RendererChoice choice);

}  // namespace frontends
