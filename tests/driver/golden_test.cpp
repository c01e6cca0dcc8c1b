// Every dump under a fixed clock, at no processor cost, against the digests
// stored in tests/golden/dumps.sha256: one pass, and a looping run's two
// passes (the second continues the random draws and starts from the palette
// the Mandelbrot scene left). The file is in sha256sum's format; to check a
// run by hand, in a directory holding BIOSTEXT.DAT:
//   quorl --frontend=headless --speed=max --clock=12:00:00.00 -L --passes=2 --dump=d
//   (cd d && sha256sum -c PATH/tests/golden/dumps.sha256)
// After a deliberate change to a picture, `sha256sum *` in d gives the new file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/sha256.h"

namespace {

namespace fs = std::filesystem;
using Digests = std::map<std::string, std::string>;

// name -> digest, from lines "DIGEST  NAME" (or "DIGEST *NAME").
Digests StoredDigests() {
  std::ifstream in(fs::path(QUORL_SOURCE_DIR) / "tests" / "golden" / "dumps.sha256");
  Digests digests;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 66 && line[64] == ' ') digests[line.substr(66)] = line.substr(0, 64);
  }
  return digests;
}

// The pass of a dump's name "P-NAME.EXT".
int PassOf(const std::string& name) { return std::stoi(name.substr(0, name.find('-'))); }

Digests DigestsOf(const fs::path& directory) {
  Digests digests;
  for (const auto& entry : fs::directory_iterator(directory)) {
    digests[entry.path().filename().string()] = testing_support::Sha256Hex(testing_support::ReadBytes(entry.path()));
  }
  return digests;
}

TEST(GoldenTest, GivenAFixedClockWhenOnePassAndTwoLoopingPassesAreDumpedThenEveryFileHasItsStoredDigest) {
  const Digests stored = StoredDigests();
  // Seven dump points with three files each in pass 1; pass 2 has no graphics-mode dump.
  ASSERT_EQ(stored.size(), 39u) << "tests/golden/dumps.sha256 unread or incomplete";
  struct Run {
    std::string dumps;
    std::vector<std::string> loop;
    int passes;
  };
  const Run runs[] = {{"one", {}, 1}, {"two", {"-L", "--passes=2"}, 2}};
  testing_support::ScratchDirectory dir;
  dir.AddFont();
  for (const Run& run : runs) {
    std::vector<std::string> arguments = {"--frontend=headless", "--speed=max", "--clock=12:00:00.00",
                                          "--dump=" + run.dumps};
    arguments.insert(arguments.end(), run.loop.begin(), run.loop.end());
    const auto result = testing_support::RunProgram(arguments, dir.path());
    ASSERT_EQ(result.exit_code, 0) << run.dumps << ": " << result.err;
    const Digests found = DigestsOf(dir.path() / run.dumps);
    for (const auto& [name, digest] : stored) {
      if (PassOf(name) > run.passes) continue;
      const auto it = found.find(name);
      EXPECT_EQ(it == found.end() ? "no such file" : it->second, digest) << run.dumps << "/" << name;
    }
    for (const auto& [name, digest] : found) {
      const bool expected = stored.contains(name) && PassOf(name) <= run.passes;
      EXPECT_TRUE(expected) << run.dumps << "/" << name << " has no stored digest";
    }
  }
}

}  // namespace
