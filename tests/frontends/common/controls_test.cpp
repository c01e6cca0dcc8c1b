// The key table that the manual page's CONTROLS is made from is the one the
// README's "Controls" table shows, row for row.

#include "common/controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace {

std::vector<std::string> ReadmeControlRows() {
  const std::string readme = testing_support::Slurp(std::filesystem::path(QUORL_SOURCE_DIR) / "README.md");
  const std::size_t at = readme.find("\n## Controls\n");
  if (at == std::string::npos) return {};
  std::istringstream section(readme.substr(at + 1, readme.find("\n## ", at + 1) - at));
  std::vector<std::string> rows;
  bool header = true;
  for (std::string line; std::getline(section, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    if (header) {
      header = false;  // the heading row; the rule under it starts with "|-"
      continue;
    }
    rows.push_back(line);
  }
  return rows;
}

TEST(ControlsTest, GivenTheKeyTableThenTheReadmesControlsTableShowsTheSameRowsInOrder) {
  std::vector<std::string> table;
  for (const frontends::ControlRow& row : frontends::Controls()) {
    table.push_back("| " + std::string(row.frontend) + " | " + std::string(row.keys) + " | " + std::string(row.action) +
                    " |");
  }
  EXPECT_EQ(ReadmeControlRows(), table);
}

}  // namespace
