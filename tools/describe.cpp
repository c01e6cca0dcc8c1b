// Prints what the program's own tables say, for scripts and generated
// files: `quorl_describe dump-points` and `quorl_describe start-points`
// give one name a line, in the order the pass takes them;
// `quorl_describe man README.md` the manual page and
// `quorl_describe bash-completion` the bash completion, both from the
// option table that --help prints. With OUTPUT last, the text goes to that
// file instead of standard output.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "host/output_file.h"
#include "driver/pass.h"
#include "tools/describe.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int Emit(const std::string& text, const char* output) {
  if (output == nullptr) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  const host::Status written =
      host::WriteWholeFile(output, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written) return 0;
  std::fprintf(stderr, "quorl_describe: %s\n", written.error().line.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quorl_describe dump-points|start-points|bash-completion [OUTPUT]\n"
               "       quorl_describe man README.md [OUTPUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string what = argv[1];
  const bool takes_readme = what == "man";
  const int fixed = takes_readme ? 3 : 2;
  if (argc < fixed || argc > fixed + 1) return Usage();
  const char* output = argc == fixed + 1 ? argv[fixed] : nullptr;

  frontends::CommandLine unused;
  if (what == "dump-points") return Emit(Lines(driver::DumpPointNames()), output);
  if (what == "start-points") return Emit(Lines(driver::MarkNames()), output);
  if (what == "bash-completion") return Emit(tools::BashCompletion(frontends::CommandLineTable(unused)), output);
  if (what != "man") return Usage();

  std::ifstream in(argv[2], std::ios::binary);
  const std::string readme(std::istreambuf_iterator<char>(in), {});
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "quorl_describe: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  const std::string page = tools::ManPage(frontends::CommandLineTable(unused), readme, error);
  if (page.empty()) {
    std::fprintf(stderr, "quorl_describe: %s\n", error.c_str());
    return 1;
  }
  return Emit(page, output);
}
