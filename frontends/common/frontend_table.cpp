/*
 * Walks one ordered table to pick a front end. A requested kind skips the probes and must start;
 * otherwise each row that passes its probe is tried until one opens or the headless row is
 * reached.
 */
#include "common/frontend_table.h"

#include <unistd.h>

#include <cstdlib>

#include "modules/modules.h"

namespace frontends {

namespace {

bool DisplayAvailable() {
#ifdef QUORL_HAVE_SDL2
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
#else
  return false;
#endif
}

bool TerminalAvailable() { return ::isatty(STDOUT_FILENO) != 0; }
bool Always() { return true; }

// Order is preference. Headless stays last because its probe passes everywhere, so a row after it
// would never be a default.
constexpr FrontendRow kRows[] = {
    {FrontendKind::Window, kSdlModule, DisplayAvailable, MakeWindowFrontend},
    {FrontendKind::Terminal, "", TerminalAvailable, MakeTerminalFrontend},
    {FrontendKind::Headless, "", Always, nullptr},
};

}  // namespace

std::span<const FrontendRow> FrontendRows() { return kRows; }

std::unique_ptr<Frontend> ChooseFrontend(const FrontendSettings& options, FrontendKind& kind, std::string& error) {
  for (const FrontendRow& row : kRows) {
    if (options.kind && row.kind != *options.kind) continue;
    if (!options.kind && !row.probe()) continue;
    // Set before opening, so the caller learns the kind even when a requested one fails to start.
    kind = row.kind;
    if (row.open == nullptr) return nullptr;
    std::string why;
    if (auto frontend = row.open(options, why)) return frontend;
    // The one asked for must start; a default gives way to the next row.
    if (options.kind) {
      error = why;
      return nullptr;
    }
  }
  // Reached only when the requested kind has no row.
  kind = FrontendKind::Headless;
  return nullptr;
}

}  // namespace frontends
