// The two commands' set-up: `make` and `make run` ask only for the packages
// that playing needs and configure without the tests; `make test` in the
// same build directory afterwards still gets them. The compiler is left
// out (cmake --build does nothing here): what is watched is which packages
// the set-up asks about and how the build directory is configured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/host.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using testing_support::Slurp;

class MakeSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::ToolAvailable("make") || !testing_support::ToolAvailable("dpkg-query")) {
      GTEST_SKIP() << "make and dpkg-query are needed";
    }
    // cmake configures for real and builds nothing; dpkg-query answers for
    // real; both note how they were called.
    const fs::path bin = shims_.path();
    Shim(bin / "cmake", "case \"$1\" in --build) exit 0 ;; esac\nexec '" + std::string(QUORL_CMAKE) + "' \"$@\"");
    Shim(bin / "dpkg-query", "exec '" + testing_support::FindProgram("dpkg-query") + "' \"$@\"");
  }

  void Shim(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\necho \"" << path.filename().string() << " $*\" >>'" << log_.string() << "'\n"
                        << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // `make TARGET BUILD=...` in the source tree, with the shims first on PATH.
  ProgramResult Make(const std::string& target) {
    ChildSetup setup;
    setup.program = "make";
    // Not the make that runs the tests: its job server and flags stay with it.
    setup.unset_environment = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"};
    const char* path = std::getenv("PATH");
    setup.set_environment = {"PATH=" + shims_.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    fs::remove(log_);
    ProgramResult result = RunProgram({target, "BUILD=" + build_.string()}, QUORL_SOURCE_DIR, setup);
    calls_ = fs::exists(log_) ? Slurp(log_) : "";
    return result;
  }

  std::string Cache() const { return Slurp(build_ / "CMakeCache.txt"); }

  ScratchDirectory shims_;
  ScratchDirectory scratch_;
  fs::path log_ = shims_.path() / "calls.log";
  fs::path build_ = scratch_.path() / "build";
  std::string calls_;
};

TEST_F(MakeSetupTest, GivenAFreshBuildDirectoryWhenMadeToPlayThenNoTestToolsAndTheTestsOffUntilMakeTest) {
  for (const std::string target : {"all", "program"}) {
    fs::remove_all(build_);
    const ProgramResult made = Make(target);
    ASSERT_EQ(made.exit_code, 0) << target << ": " << made.out << made.err;
    EXPECT_NE(calls_.find("dpkg-query -W -f=${Status} libsdl2-dev"), std::string::npos) << target << ": " << calls_;
    for (const char* tool : {"libgtest-dev", "xvfb", "lintian", "chromium", "emscripten"}) {
      EXPECT_EQ(calls_.find(tool), std::string::npos) << target << " asks about " << tool;
    }
    EXPECT_NE(made.out.find("tests:                   no"), std::string::npos) << target << ": " << made.out;
    EXPECT_NE(made.out.find("benchmarks:              no"), std::string::npos) << target << ": " << made.out;
    EXPECT_NE(Cache().find("QUORL_BUILD_TESTS:STRING=OFF"), std::string::npos) << target;
    EXPECT_NE(calls_.find("cmake --build " + build_.string() + " -j"), std::string::npos) << calls_;
    EXPECT_NE(calls_.find("--target quorl font"), std::string::npos) << target << ": " << calls_;
  }
  // The test layer turns the tests on in the same directory.
  const ProgramResult built = Make("build");
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  EXPECT_NE(calls_.find("libgtest-dev"), std::string::npos) << calls_;
  EXPECT_NE(Cache().find("QUORL_BUILD_TESTS:STRING=ON"), std::string::npos);
  EXPECT_TRUE(fs::exists(build_ / "tests" / "CTestTestfile.cmake"));
  // And playing afterwards leaves them on, building only what it plays.
  const ProgramResult played = Make("program");
  ASSERT_EQ(played.exit_code, 0) << played.out << played.err;
  EXPECT_EQ(calls_.find("libgtest-dev"), std::string::npos) << calls_;
  EXPECT_NE(Cache().find("QUORL_BUILD_TESTS:STRING=ON"), std::string::npos);
}

}  // namespace
