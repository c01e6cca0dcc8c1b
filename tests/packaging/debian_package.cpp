/*
 * Makes the Debian package with the build's cpack and puts the program from it through one set of
 * checks, whether it was installed under / or unpacked into a scratch root. Every command goes
 * through RunTool, which hands back the exit code and both output streams for the checks to read.
 * The playing check runs the packaged program and a reference program in separate scratch
 * directories and compares the dumps they leave. Checks that need man or desktop-file-validate are
 * passed over where the tool is absent.
 */
#include "packaging/debian_package.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/host.h"
#include "support/scratch_directory.h"

namespace packaging_test {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::ScratchDirectory;
using testing_support::ToolAvailable;

// Worked out at the first call and kept for the rest of the run, so the returned reference stays
// valid; RunTool's default working directory relies on that.
const fs::path& BuildDirectory() {
  static const fs::path build = fs::path(QUORL_BINARY).parent_path();
  return build;
}

// The command must not be empty: its first element becomes the program and only the rest are
// passed as arguments.
ProgramResult RunTool(const std::vector<std::string>& command, const fs::path& cwd,
                      const std::vector<std::string>& environment) {
  ChildSetup setup;
  setup.program = command.front();
  setup.set_environment = environment;
  return testing_support::RunProgram({command.begin() + 1, command.end()}, cwd, setup);
}

// Without a newline, find gives npos and substr returns the whole text, so one-line and empty
// output both work.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

fs::path MakePackage(const fs::path& directory) {
  const fs::path& build = BuildDirectory();
  // The lock is on a file in the build tree, so test processes sharing that tree take turns.
  // O_CLOEXEC keeps the descriptor out of cpack and its children; an inherited copy would hold the
  // lock after the close below.
  const int lock = ::open((build / "Testing" / "quorl-package.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  const ProgramResult made = RunTool({QUORL_CPACK, "-G", "DEB", "--config", (build / "CPackConfig.cmake").string(),
                                      "-B", directory.string()});
  if (lock >= 0) ::close(lock);
  // EXPECT, as gtest's ASSERT macros work only in functions returning void. The path is returned
  // even when cpack failed, so callers check that the package is there.
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
  const std::string architecture = FirstLine(RunTool({"dpkg", "--print-architecture"}).out);
  // Version 1.2 on amd64, for example, gives quorl_1.2_amd64.deb.
  return directory / ("quorl_" QUORL_VERSION "_" + architecture + ".deb");
}

void ExpectPackagedProgramWorks(const fs::path& root, const std::string& version) {
  const fs::path usr = root / "usr";
  const std::string program = (usr / "bin" / "quorl").string();
  ScratchDirectory elsewhere;
  const ProgramResult shown = RunTool({program, "--version"}, elsewhere.path());
  EXPECT_EQ(FirstLine(shown.out), "quorl " + version);
  EXPECT_EQ(shown.out.find(": no"), std::string::npos) << "a module was not found: " << shown.out;
  std::vector<std::string> run = {program};
  run.insert(run.end(), testing_support::kDumpRun.begin(), testing_support::kDumpRun.end());
  const ProgramResult played = RunTool(run, elsewhere.path());
  EXPECT_EQ(played.exit_code, 0) << played.out << played.err;
  ScratchDirectory reference;
  // Only the reference directory is given the font; the packaged program ran without one beside it
  // and had to find its own.
  reference.AddFont();
  ASSERT_EQ(testing_support::RunProgram(testing_support::kDumpRun, reference.path()).exit_code, 0);
  const auto dumps = testing_support::FilesIn(elsewhere.path() / "d");
  // The count comes first because two empty sets of dumps would compare equal.
  EXPECT_EQ(dumps.size(), 21u);
  EXPECT_TRUE(dumps == testing_support::FilesIn(reference.path() / "d")) << "the packaged program's dumps differ";

  // Some slim systems tell dpkg to leave manual pages out.
  const fs::path page = usr / "share" / "man" / "man6" / "quorl.6.gz";
  // Under a scratch root a missing page is not excused: the check goes ahead and man fails on it.
  if ((root != "/" || fs::exists(page)) && ToolAvailable("man")) {
    // On the real system man has to find the page by name; an unpacked one is outside its search
    // path and is opened as a file with -l.
    const std::vector<std::string> command = root == "/" ? std::vector<std::string>{"man", "--warnings=w", "quorl"}
                                                         : std::vector<std::string>{"man", "--warnings=w", "-l",
                                                                                    page.string()};
    // A fixed width and cat as the pager make the output independent of the terminal. Formatting
    // warnings arrive on the error stream, which must therefore be empty.
    const ProgramResult read = RunTool(command, elsewhere.path(), {"MANWIDTH=80", "MANPAGER=cat"});
    EXPECT_EQ(read.err, "");
    EXPECT_NE(read.out.find("EXIT STATUS"), std::string::npos) << read.out;
  }
  const fs::path completion = usr / "share" / "bash-completion" / "completions" / "quorl";
  // complete -p prints the registration that sourcing the script made, so the comparison shows
  // that the script loads and ties _quorl to the command.
  const ProgramResult completes =
      RunTool({"bash", "--norc", "-c", "source '" + completion.string() + "' && complete -p quorl"});
  EXPECT_EQ(completes.out, "complete -o default -F _quorl quorl\n") << completes.err;
  if (ToolAvailable("desktop-file-validate")) {
    const fs::path entry = usr / "share" / "applications" / QUORL_APP_ID ".desktop";
    EXPECT_EQ(RunTool({"desktop-file-validate", entry.string()}).exit_code, 0) << entry;
  }
}

}  // namespace packaging_test
