#pragma once
// The front ends, one row each (its name for --frontend in
// common/settings.h): the module that
// holds it (loaded only when a run asks for it), whether it can be the
// default on this host, and how it opens. A new front end is its folder
// plus a row here; the default is the first row whose probe passes and
// that opens, and headless when none does.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/frontend.h"
#include "common/settings.h"

namespace frontends {

struct FrontendRow {
  FrontendKind kind;
  std::string_view module;  // empty: built into the program
  bool (*probe)();          // whether the host offers what it needs
  // Null for headless, which shows nothing; else nullptr and one line in
  // error when it cannot start.
  std::unique_ptr<Frontend> (*open)(const FrontendSettings& options, std::string& error);
};

std::span<const FrontendRow> FrontendRows();

// The front end that --frontend names, or the default; `kind` says which.
// Null with no error for headless; null with the line when the one asked
// for cannot start.
std::unique_ptr<Frontend> ChooseFrontend(const FrontendSettings& options, FrontendKind& kind, std::string& error);

}  // namespace frontends
