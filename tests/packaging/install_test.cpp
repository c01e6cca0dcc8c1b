// `cmake --install` with DESTDIR and a prefix of its own: every file in its
// usual place, and the installed program, started from another directory,
// finds its modules and its font there and plays as the build tree does.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::FilesIn;
using testing_support::kDumpRun;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;

const fs::path kBuild = fs::path(QUORL_BINARY).parent_path();

// Paths are taken relative to the root, so that they compare with a fixed list wherever the
// scratch directory is. Directories are left out, so an empty one goes unnoticed.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

TEST(InstallTest, GivenAnInstallUnderDestdirWhenItsProgramRunsElsewhereThenEverythingIsFoundAndItPlaysTheSame) {
  ScratchDirectory destdir;
  ChildSetup install;
  install.program = QUORL_CMAKE;
  // DESTDIR goes in front of the prefix: with /opt/quorl-test the files land in opt/quorl-test
  // under the scratch directory, and the real /opt is not touched.
  install.set_environment = {"DESTDIR=" + destdir.path().string()};
  const ProgramResult installed =
      RunProgram({"--install", kBuild.string(), "--prefix", "/opt/quorl-test"}, kBuild, install);
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;

  const fs::path prefix = destdir.path() / "opt" / "quorl-test";
  std::set<std::string> expected = {
      "bin/quorl",
      "share/quorl/BIOSTEXT.DAT",
      "share/man/man6/quorl.6.gz",
      "share/bash-completion/completions/quorl",
      "share/applications/" QUORL_APP_ID ".desktop",
      "share/metainfo/" QUORL_APP_ID ".metainfo.xml",
      "share/doc/quorl/copyright",
      "share/doc/quorl/changelog.gz",
  };
  // One icon for each size, 16 giving share/icons/hicolor/16x16/apps. A size added to the install
  // has to be added here too, since the sets must match exactly.
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string square = std::to_string(size) + "x" + std::to_string(size);
    expected.insert("share/icons/hicolor/" + square + "/apps/" QUORL_APP_ID ".png");
  }
#ifdef QUORL_HAVE_SDL2
  // The modules are expected only where the build was configured with their libraries; otherwise
  // their presence would fail the comparison.
  expected.insert("lib/quorl/quorl-sdl.so");
#endif
#ifdef QUORL_HAVE_FFMPEG
  expected.insert("lib/quorl/quorl-video.so");
#endif
  // The count covers all of DESTDIR and the next check only the prefix. A stray file in etc, say,
  // would leave the second comparison equal but make this count one too high.
  EXPECT_EQ(FilesUnder(destdir.path()).size(), expected.size()) << "nothing outside the prefix";
  EXPECT_EQ(FilesUnder(prefix), expected);

  ScratchDirectory elsewhere;
  ChildSetup program;
  program.program = prefix / "bin" / "quorl";
  // Without these two variables the program cannot reach the display of the desktop session that
  // the tests may be running in.
  program.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  const ProgramResult version = RunProgram({"--version"}, elsewhere.path(), program);
  // The version output marks a module that was not found with ": no".
  EXPECT_EQ(version.out.find(": no"), std::string::npos) << version.out;
  const ProgramResult played = RunProgram(kDumpRun, elsewhere.path(), program);
  EXPECT_EQ(played.exit_code, 0) << played.err;

  ScratchDirectory reference;
  // The reference run gets a font in its directory, while the installed program had none in its
  // own and had to use the installed one.
  reference.AddFont();
  ASSERT_EQ(RunProgram(kDumpRun, reference.path()).exit_code, 0);
  const auto dumps = FilesIn(elsewhere.path() / "d");
  // Checked before the comparison, since two runs that dumped nothing would also be equal.
  EXPECT_EQ(dumps.size(), 21u);
  EXPECT_TRUE(dumps == FilesIn(reference.path() / "d")) << "the installed program's dumps differ";
}

}  // namespace
