// Prints what the program's own tables say, for scripts and generated
// files: `quorl_describe dump-points` and `quorl_describe start-points`
// give one name a line, in the order the pass takes them.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/pass.h"

namespace {

int PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "dump-points") == 0) return PrintLines(driver::DumpPointNames());
  if (argc == 2 && std::strcmp(argv[1], "start-points") == 0) return PrintLines(driver::StartPointNames());
  std::fprintf(stderr, "usage: quorl_describe dump-points|start-points\n");
  return 2;
}
