// The Debian package that `make package` makes: named and versioned as
// Debian names packages, clean under lintian, and, unpacked into a scratch
// root, a program that plays from any directory as the build tree does,
// with its manual page and completion. Nothing here touches the system's
// own directories or its package database: installing the package for real
// is the `system` test (package_install_test.cpp, make test-install).

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "packaging/debian_package.h"
#include "support/host.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using packaging_test::FirstLine;
using packaging_test::MakePackage;
using packaging_test::RunTool;
using testing_support::ProgramResult;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;

TEST(PackageTest, GivenThePackageWhenLintianChecksItThenItHasNoErrorsOrWarningsAndDeclaresItsDependencies) {
  ScratchDirectory dir;
  const fs::path package = MakePackage(dir.path());
  ASSERT_TRUE(fs::exists(package)) << package << " is the conventional name";
  const auto field = [&package](const char* name) {
    return FirstLine(RunTool({"dpkg-deb", "--field", package.string(), name}).out);
  };
  EXPECT_EQ(field("Version"), QUORL_VERSION);
  EXPECT_NE(field("Depends").find("libc6"), std::string::npos) << field("Depends");
#ifdef QUORL_HAVE_SDL2
  EXPECT_NE(field("Recommends").find("libsdl2"), std::string::npos) << field("Recommends");
#endif
#ifdef QUORL_HAVE_FFMPEG
  EXPECT_NE(field("Recommends").find("libavcodec"), std::string::npos) << field("Recommends");
#endif
  if (!ToolAvailable("lintian")) GTEST_SKIP() << "lintian is not installed (make test installs it)";
  const ProgramResult checked = RunTool({"lintian", "--no-tag-display-limit", package.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  std::istringstream lines(checked.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
  }
}

// dpkg-deb -x lays the files out as dpkg would, under a scratch root: every
// one under /usr, and the program there finds its modules and its font
// relative to itself.
TEST(PackageTest, GivenThePackageWhenUnpackedIntoAScratchRootThenItsProgramPlaysFromElsewhereAsTheBuildDoes) {
  ScratchDirectory dir;
  const fs::path package = MakePackage(dir.path());
  ScratchDirectory root;
  const ProgramResult unpacked = RunTool({"dpkg-deb", "-x", package.string(), root.path().string()});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root.path()).string());
  }
  for (const std::string& file : files) EXPECT_EQ(file.rfind("usr/", 0), 0u) << file;
  for (const char* expected : {"usr/bin/quorl", "usr/share/quorl/BIOSTEXT.DAT", "usr/share/man/man6/quorl.6.gz",
                               "usr/share/bash-completion/completions/quorl", "usr/share/doc/quorl/copyright"}) {
    EXPECT_EQ(files.count(expected), 1u) << expected;
  }
#ifdef QUORL_HAVE_SDL2
  EXPECT_EQ(files.count("usr/lib/quorl/quorl-sdl.so"), 1u);
#endif
#ifdef QUORL_HAVE_FFMPEG
  EXPECT_EQ(files.count("usr/lib/quorl/quorl-video.so"), 1u);
#endif
  packaging_test::ExpectPackagedProgramWorks(
      root.path(), FirstLine(RunTool({"dpkg-deb", "--field", package.string(), "Version"}).out));
}

}  // namespace
