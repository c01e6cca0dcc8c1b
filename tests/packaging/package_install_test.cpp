// The `system` test (make test-install): the Debian package installed on
// this machine for real, played from another directory, and removed again,
// leaving nothing. It changes /usr and the package database, so it runs
// only where asked for (QUORL_TEST_INSTALL=1, which make test-install sets),
// as root or through sudo without a password. apt waits for the package
// database's lock where another apt or dpkg holds it, and the package is
// purged however the test ends (make test-install purges it too, should
// the test itself be killed).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "packaging/debian_package.h"
#include "support/host.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using packaging_test::RunTool;
using testing_support::ProgramResult;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;

// dpkg runs ldconfig and the triggers from the system's own directories.
const std::string kSystemPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// How long apt waits for another package manager to let go of the lock.
const std::string kLockWait = "DPkg::Lock::Timeout=600";

// How to run a command as root here: directly, through sudo, or not at all.
std::optional<std::vector<std::string>> RootPrefix() {
  if (::geteuid() == 0) return std::vector<std::string>{};
  if (ToolAvailable("sudo") && RunTool({"sudo", "-n", "true"}).exit_code == 0) return std::vector<std::string>{"sudo", "-n"};
  return std::nullopt;
}

bool PackageInstalled() {
  return RunTool({"dpkg-query", "-W", "-f=${Status}", "quorl"}).out == "install ok installed";
}

// Purges the package at the end of the test however the test ends, once it
// has been installed.
class InstalledPackage {
 public:
  explicit InstalledPackage(std::vector<std::string> as_root) : as_root_(std::move(as_root)) {}
  ~InstalledPackage() {
    if (installed_) Purge();
  }
  InstalledPackage(const InstalledPackage&) = delete;
  InstalledPackage& operator=(const InstalledPackage&) = delete;

  ProgramResult Apt(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = as_root_;
    for (const char* part : {"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-q", "-y", "-o"}) {
      command.push_back(part);
    }
    command.push_back(kLockWait);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunTool(command, packaging_test::BuildDirectory(), {kSystemPath});
  }
  ProgramResult Install(const fs::path& package) {
    // Marked as installed from the moment apt may have begun, so that a
    // failure halfway is cleaned up too.
    installed_ = true;
    ProgramResult result = Apt({"install", "--no-install-recommends", package.string()});
    installed_ = PackageInstalled() || result.exit_code != 0;
    return result;
  }
  ProgramResult Purge() {
    ProgramResult result = Apt({"purge", "quorl"});
    installed_ = PackageInstalled();
    return result;
  }

 private:
  std::vector<std::string> as_root_;
  bool installed_ = false;
};

TEST(PackageInstallTest, GivenThePackageWhenInstalledRunFromElsewhereAndRemovedThenItPlaysAsTheBuildAndLeavesNothing) {
  const char* asked = std::getenv("QUORL_TEST_INSTALL");
  if (asked == nullptr || std::string(asked) != "1") {
    GTEST_SKIP() << "installs the package into /usr: run it with make test-install";
  }
  const auto as_root = RootPrefix();
  if (!as_root) GTEST_SKIP() << "installing a package needs root, and this user is not root and has no sudo";
  if (PackageInstalled() || fs::exists("/usr/bin/quorl")) {
    GTEST_SKIP() << "quorl is installed in /usr on this machine already; the test does not replace it "
                    "(apt purge quorl removes the package)";
  }
  ScratchDirectory dir;
  const fs::path package = packaging_test::MakePackage(dir.path());
  InstalledPackage installed(*as_root);
  const ProgramResult install = installed.Install(package);
  ASSERT_TRUE(PackageInstalled()) << install.out << install.err;

  std::vector<std::string> paths;
  std::istringstream listed(RunTool({"dpkg-query", "-L", "quorl"}).out);
  for (std::string line; std::getline(listed, line);) paths.push_back(line);
  ASSERT_TRUE(fs::exists("/usr/bin/quorl"));
  packaging_test::ExpectPackagedProgramWorks("/", RunTool({"dpkg-query", "-W", "-f=${Version}", "quorl"}).out);

  const ProgramResult purged = installed.Purge();
  EXPECT_EQ(purged.exit_code, 0) << purged.out << purged.err;
  EXPECT_FALSE(PackageInstalled());
  for (const std::string& path : paths) {
    std::error_code error;
    const bool own_directory = path == "/usr/lib/quorl" || path == "/usr/share/quorl" || path == "/usr/share/doc/quorl";
    if (own_directory || !fs::is_directory(path, error)) {
      EXPECT_FALSE(fs::exists(path, error)) << path;
    }
  }
}

}  // namespace
