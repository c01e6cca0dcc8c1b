#pragma once
// The keys and signals each front end answers to, one row each, as the
// README's "Controls" table and the manual page's CONTROLS list them.

#include <string_view>
#include <vector>

namespace frontends {

struct ControlRow {
  std::string_view frontend;  // "window", "terminal", or "any"
  std::string_view keys;
  std::string_view action;    // markdown inline text: `code` for file names
};

const std::vector<ControlRow>& Controls();

}  // namespace frontends
