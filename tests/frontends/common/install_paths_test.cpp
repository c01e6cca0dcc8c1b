// The program finds its modules and BIOSTEXT.DAT relative to its own
// executable: beside it (the build tree), then in an installed layout
// (bin/ beside lib/quorl/ and share/quorl/), from any working directory,
// and only in places that no other user can change.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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


// Describes a child process that runs the given program. Both display variables are removed so
// that the result does not depend on whether the tests run inside a desktop session.
ChildSetup Program(const fs::path& program) {
  ChildSetup setup;
  setup.program = program;
  setup.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  return setup;
}

// The parent directories come first because copy_file does not create them. The mode is set
// explicitly, so the copy does not inherit whatever the build tree's file had; the tests on
// writable places rely on this known start.
void Copy(const fs::path& from, const fs::path& to, fs::perms perms) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to);
  fs::permissions(to, perms);
}

// A prefix of its own with the program in bin/, the video module in
// lib/quorl/ and the font in share/quorl/, and no window module anywhere.
class InstalledLayoutTest : public ::testing::Test {
 protected:
  // The modules are taken from the directory of the built program, and the font is stored under
  // the name BIOSTEXT.DAT whatever its source is called.
  void SetUp() override {
    const fs::path build = fs::path(QUORL_BINARY).parent_path();
    Copy(QUORL_BINARY, program_, fs::perms::owner_all);
    Copy(build / "quorl-video.so", modules_ / "quorl-video.so", fs::perms::owner_read | fs::perms::owner_write);
    Copy(QUORL_FONT, data_ / "BIOSTEXT.DAT", fs::perms::owner_read);
  }

  // The working directory is a separate scratch directory, so nothing in the prefix can be found
  // by a relative path, and output such as "d" lands in elsewhere_.
  ProgramResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, elsewhere_.path(), Program(program_));
  }

  // Must stay declared before the three paths below: members are initialised in declaration order,
  // and those paths are built from this one.
  ScratchDirectory prefix_;
  ScratchDirectory elsewhere_;
  fs::path program_ = prefix_.path() / "bin" / "quorl";
  fs::path modules_ = prefix_.path() / "lib" / "quorl";
  fs::path data_ = prefix_.path() / "share" / "quorl";
};

// The reference dumps, made by a run with the font in its working directory. The result maps file
// names to bytes, so comparing two of them checks both. EXPECT is used because an ASSERT cannot
// return from a function that has a value to give.
std::map<std::string, std::vector<unsigned char>> DumpsWithTheFontInTheWorkingDirectory() {
  ScratchDirectory dir;
  dir.AddFont();
  EXPECT_EQ(RunProgram(kDumpRun, dir.path()).exit_code, 0);
  return FilesIn(dir.path() / "d");
}

TEST(InstallPathsTest, GivenNoFontInTheWorkingDirectoryWhenTheBuiltProgramRunsThenItUsesTheFontBesideItself) {
  ScratchDirectory dir;
  const ProgramResult result = RunProgram(kDumpRun, dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto dumps = FilesIn(dir.path() / "d");
  EXPECT_EQ(dumps.size(), 21u) << "the dumps land in the working directory";
  // Compared inside EXPECT_TRUE so that a mismatch does not print whole files of bytes.
  EXPECT_TRUE(dumps == DumpsWithTheFontInTheWorkingDirectory());
}

TEST_F(InstalledLayoutTest, GivenAnInstalledLayoutWhenRunFromElsewhereThenTheFontAndTheModuleAreFound) {
  const ProgramResult played = Run(kDumpRun);
  EXPECT_EQ(played.exit_code, 0) << played.err;
  EXPECT_TRUE(FilesIn(elsewhere_.path() / "d") == DumpsWithTheFontInTheWorkingDirectory());

  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("\nvideo recording: yes ("), std::string::npos) << version.out;
  const std::string bin = (prefix_.path() / "bin").string();
  // The window module was not copied, so the report has to name both places tried, in search
  // order: beside the program, then the library directory.
  EXPECT_NE(version.out.find("\nwindow and sound: no (found neither " + bin + "/quorl-sdl.so nor " +
                             modules_.string() + "/quorl-sdl.so)\n"),
            std::string::npos)
      << version.out;
}

// Shows the order of precedence by outcome. The installed font would let the run succeed, so exit
// code 5 proves that the entry in the working directory won, and its lower-case name shows that
// case is ignored. A directory given by option replaces the search altogether: with an empty one
// the run ends in "File not found" although an installed font exists.
TEST_F(InstalledLayoutTest, GivenAFontInTheWorkingDirectoryOrDosDirWhenRunThenThatOneIsTakenNotTheInstalledOne) {
  // An entry that cannot load shows which one was taken: runtime error 5.
  fs::create_directory(elsewhere_.path() / "biostext.dat");
  const ProgramResult working = Run(kDumpRun);
  EXPECT_EQ(working.exit_code, 5) << working.out << working.err;

  ScratchDirectory empty;
  const ProgramResult given = Run({"--frontend=headless", "--dos-dir=" + empty.path().string()});
  EXPECT_EQ(given.exit_code, 1);
  EXPECT_EQ(given.out, "File not found\n");
  EXPECT_EQ(given.err, "quorl: BIOSTEXT.DAT, the demo's font, is not in " + empty.path().string() +
                          "; run quorl where it is, or name its directory with --dos-dir=DIR\n");
}

TEST_F(InstalledLayoutTest, GivenNoFontAnywhereWhenRunThenFileNotFoundAndALineNamingEveryPlaceSearched) {
  // The layout's only font goes, so the search has to run through all its places. Standard output
  // carries the short DOS-style message, standard error the explanation with the places in search
  // order.
  fs::remove(data_ / "BIOSTEXT.DAT");
  const ProgramResult result = Run({"--frontend=headless", "--dump=d"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "File not found\n");
  EXPECT_EQ(result.err, "quorl: BIOSTEXT.DAT, the demo's font, is in none of the working directory (" +
                            elsewhere_.path().string() + "), " + (prefix_.path() / "bin").string() + "/ or " +
                            data_.string() + "/; run quorl where it is, or name its directory with --dos-dir=DIR\n");
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "d")) << "no dump was made, so no dump directory";
}

// Another user, or everyone, could put code or data there: the place is
// passed over, and the reason named.
TEST_F(InstalledLayoutTest, GivenPlacesThatOthersCanChangeWhenTheProgramLooksThereThenItRefusesThem) {
  // One place to spoil. The expected refusal is the changed path followed by the reason, so a
  // fault in a parent directory is reported under the parent's name, not the file's.
  struct Case {
    std::string what;
    fs::path changed;
    std::function<void(const fs::path&)> change;
    std::string reason;
    bool font = false;  // a place of the font's, else of the module's
  };
  // Adds the one bit and keeps the others, so the place stays usable by its owner and only the new
  // permission can cause the refusal.
  const auto writable_by_all = [](const fs::path& p) {
    fs::permissions(p, fs::perms::others_write, fs::perm_options::add);
  };
  std::vector<Case> cases = {
      {"the module's directory", modules_, writable_by_all, " is writable by everyone"},
      {"the module", modules_ / "quorl-video.so", writable_by_all, " is writable by everyone"},
      {"the lib directory", modules_.parent_path(), writable_by_all, " is writable by everyone"},
      {"the data directory", data_, writable_by_all, " is writable by everyone", true},
      {"the font", data_ / "BIOSTEXT.DAT", writable_by_all, " is writable by everyone", true},
  };
  // Giving a file to another user takes root, so an ordinary run leaves these two cases out.
  if (::geteuid() == 0) {
    const auto nobody = [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); };
    cases.push_back({"a module of another user", modules_ / "quorl-video.so", nobody, " belongs to another user"});
    cases.push_back({"a data directory of another user", data_, nobody, " belongs to another user", true});
  }
  for (const Case& c : cases) {
    // Mode and owner are saved before the change and put back at the end of the loop, since all
    // cases share one layout.
    struct stat before {};
    ASSERT_EQ(::stat(c.changed.c_str(), &before), 0);
    c.change(c.changed);
    const std::string refusal = c.changed.string() + c.reason;
    if (c.font) {
      // With its only font refused, the run ends as if there were none, but the skipped place is
      // listed with the reason.
      const ProgramResult run = Run({"--frontend=headless"});
      EXPECT_EQ(run.out, "File not found\n") << c.what;
      EXPECT_NE(run.err.find(data_.string() + "/ (skipped: " + refusal + ")"), std::string::npos)
          << c.what << ": " << run.err;
    } else {
      const ProgramResult version = Run({"--version"});
      // The message names the module first and then the path at fault, which differ when a
      // directory above the module was changed.
      EXPECT_NE(version.out.find("video recording: no (refusing " + (modules_ / "quorl-video.so").string() + ": " +
                                 refusal + ")"),
                std::string::npos)
          << c.what << ": " << version.out;
      // Recording needs the module, so here the refusal ends the run with code 2, whereas
      // --version merely reports it.
      const ProgramResult record = Run({"--frontend=headless", "--record=run.mkv"});
      EXPECT_EQ(record.exit_code, 2) << c.what;
      EXPECT_NE(record.err.find(refusal), std::string::npos) << c.what << ": " << record.err;
    }
    ::chmod(c.changed.c_str(), before.st_mode & 07777);
    // Setting the present owner again is allowed without root, so this also passes in an ordinary
    // run. A failure stops the test, because the next case would otherwise be refused for this
    // one's reason.
    ASSERT_EQ(::chown(c.changed.c_str(), before.st_uid, before.st_gid), 0);
  }
}

}  // namespace
