// The Debian package that `make package` makes: named and versioned as
// Debian names packages, clean under lintian, and, installed on this
// machine, a program that plays from any directory as the build tree does,
// with its manual page and completion, and that leaves nothing behind when
// removed. Installing needs root: the test runs as root or through sudo
// without a password, and is skipped only where neither is possible.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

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
using testing_support::ToolAvailable;

const fs::path kBuild = fs::path(QUORL_BINARY).parent_path();
// dpkg runs ldconfig and the triggers from the system's own directories.
const std::string kSystemPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

ProgramResult RunTool(const std::vector<std::string>& command, const fs::path& cwd = kBuild,
                  const std::vector<std::string>& environment = {}) {
  ChildSetup setup;
  setup.program = command.front();
  setup.set_environment = environment;
  return RunProgram({command.begin() + 1, command.end()}, cwd, setup);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Makes the package into `directory` with the build's own CPack settings
// and returns its path. One package at a time: cpack first brings the build
// tree up to date.
fs::path MakePackage(const fs::path& directory) {
  const int lock = ::open((kBuild / "Testing" / "quorl-package.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  const ProgramResult made = RunTool({QUORL_CPACK, "-G", "DEB", "--config", (kBuild / "CPackConfig.cmake").string(),
                                  "-B", directory.string()});
  if (lock >= 0) ::close(lock);
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
  const std::string architecture = FirstLine(RunTool({"dpkg", "--print-architecture"}).out);
  return directory / ("quorl_" QUORL_VERSION "_" + architecture + ".deb");
}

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

  ProgramResult AsRoot(std::vector<std::string> command) const {
    command.insert(command.begin(), as_root_.begin(), as_root_.end());
    return RunTool(command, kBuild, {kSystemPath});
  }
  ProgramResult Install(const fs::path& package) {
    ProgramResult result = AsRoot({"dpkg", "--install", package.string()});
    installed_ = PackageInstalled();
    return result;
  }
  ProgramResult Purge() {
    ProgramResult result = AsRoot({"dpkg", "--purge", "quorl"});
    installed_ = PackageInstalled();
    return result;
  }

 private:
  std::vector<std::string> as_root_;
  bool installed_ = false;
};

TEST(PackageTest, GivenThePackageWhenInstalledRunFromElsewhereAndRemovedThenItPlaysAsTheBuildAndLeavesNothing) {
  const auto as_root = RootPrefix();
  if (!as_root) GTEST_SKIP() << "installing a package needs root, and this user is not root and has no sudo";
  if (PackageInstalled() || fs::exists("/usr/bin/quorl")) {
    GTEST_SKIP() << "quorl is installed in /usr on this machine already; the test does not replace it "
                    "(dpkg --purge quorl removes the package)";
  }
  ScratchDirectory dir;
  const fs::path package = MakePackage(dir.path());
  InstalledPackage installed(*as_root);
  const ProgramResult install = installed.Install(package);
  ASSERT_TRUE(PackageInstalled()) << install.out << install.err;

  std::vector<std::string> paths;
  std::istringstream listed(RunTool({"dpkg-query", "-L", "quorl"}).out);
  for (std::string line; std::getline(listed, line);) paths.push_back(line);
  ASSERT_TRUE(fs::exists("/usr/bin/quorl"));

  ScratchDirectory elsewhere;
  const std::string version = RunTool({"dpkg-query", "-W", "-f=${Version}", "quorl"}).out;
  EXPECT_EQ(FirstLine(RunTool({"/usr/bin/quorl", "--version"}, elsewhere.path()).out), "quorl " + version);
  std::vector<std::string> run = {"/usr/bin/quorl"};
  run.insert(run.end(), kDumpRun.begin(), kDumpRun.end());
  const ProgramResult played = RunTool(run, elsewhere.path());
  EXPECT_EQ(played.exit_code, 0) << played.out << played.err;
  ScratchDirectory reference;
  reference.AddFont();
  ASSERT_EQ(RunProgram(kDumpRun, reference.path()).exit_code, 0);
  const auto dumps = FilesIn(elsewhere.path() / "d");
  EXPECT_EQ(dumps.size(), 21u);
  EXPECT_TRUE(dumps == FilesIn(reference.path() / "d")) << "the installed program's dumps differ from the build's";

  // Some slim systems tell dpkg to leave manual pages out.
  if (fs::exists("/usr/share/man/man6/quorl.6.gz") && ToolAvailable("man")) {
    const ProgramResult page = RunTool({"man", "--warnings=w", "quorl"}, elsewhere.path(), {"MANWIDTH=80", "MANPAGER=cat"});
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("EXIT STATUS"), std::string::npos) << page.out;
  }
  const ProgramResult completion =
      RunTool({"bash", "--norc", "-c", "source /usr/share/bash-completion/completions/quorl && complete -p quorl"});
  EXPECT_EQ(completion.out, "complete -o default -F _quorl quorl\n") << completion.err;
  if (ToolAvailable("desktop-file-validate")) {
    EXPECT_EQ(RunTool({"desktop-file-validate", "/usr/share/applications/" QUORL_APP_ID ".desktop"}).exit_code, 0);
  }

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
