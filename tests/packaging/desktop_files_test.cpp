// The desktop entry, the AppStream metainfo and the icons that the build
// makes for the install, as the desktop's own validators see them.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::ProgramResult;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::Slurp;
using testing_support::ToolAvailable;

// Must stay above the two paths below, which are built from it: objects at namespace scope in one
// source file are initialised in the order they are defined.
const fs::path kBuild = fs::path(QUORL_BINARY).parent_path();
const fs::path kDesktopEntry = kBuild / (QUORL_APP_ID ".desktop");
const fs::path kMetainfo = kBuild / (QUORL_APP_ID ".metainfo.xml");

ProgramResult RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  ChildSetup setup;
  setup.program = program;
  return RunProgram(arguments, kBuild, setup);
}

TEST(DesktopFilesTest, GivenTheDesktopEntryWhenValidatedThenItPassesAndStartsTheWindowWithTheIcon) {
  if (!ToolAvailable("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  const ProgramResult validated = RunTool("desktop-file-validate", {kDesktopEntry.string()});
  EXPECT_EQ(validated.exit_code, 0) << validated.out << validated.err;
  EXPECT_EQ(validated.out + validated.err, "") << "no hints or warnings either";
  const std::string entry = Slurp(kDesktopEntry);
  // The newlines on both sides make this match a whole line, so a TryExec line or an Exec line
  // with further arguments does not pass for it.
  EXPECT_NE(entry.find("\nExec=quorl --frontend=window\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" QUORL_APP_ID "\n"), std::string::npos) << entry;
}

TEST(DesktopFilesTest, GivenTheMetainfoWhenValidatedThenItPassesAndNamesThisReleaseAndTheDesktopEntry) {
  if (!ToolAvailable("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
  // --no-net keeps the result from depending on a connection, and --no-color keeps escape codes
  // out of the text searched below.
  const ProgramResult validated = RunTool("appstreamcli", {"validate", "--no-net", "--no-color", kMetainfo.string()});
  EXPECT_EQ(validated.exit_code, 0) << validated.out << validated.err;
  EXPECT_EQ(validated.out.find("W: "), std::string::npos) << validated.out;
  const std::string metainfo = Slurp(kMetainfo);
  // The match stops after the version's closing quote, leaving room for further attributes in the
  // tag.
  EXPECT_NE(metainfo.find("<release version=\"" QUORL_VERSION "\""), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" QUORL_APP_ID ".desktop</launchable>"),
            std::string::npos);
}

// Each icon an RGB PNG of its size, with the many colours of the picture.
TEST(DesktopFilesTest, GivenTheBuiltIconsThenEachSizeIsASquarePngDrawnFromTheDemosPicture) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::vector<unsigned char> png = ReadBytes(kBuild / "icons" / ("quorl-" + std::to_string(size) + ".png"));
    // The signature takes 8 bytes and the header chunk 25, which makes 33. ASSERT, because the
    // reads below go up to index 25 and must not run past a short file.
    ASSERT_GT(png.size(), 33u) << size;
    // Starts at index 1 because the first byte of a PNG signature is not a letter.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << size;
    // PNG stores its numbers with the high byte first: a width of 256 is the bytes 0, 0, 1, 0, and
    // the 1 shifted by 8 gives 256.
    const auto be32 = [&png](std::size_t at) {
      return static_cast<int>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    };
    EXPECT_EQ(be32(16), size) << "width";
    EXPECT_EQ(be32(20), size) << "height";
    // Index 24 holds the bit depth and 25 the colour type, where 2 means RGB without an alpha
    // channel.
    EXPECT_EQ(png[25], 2) << size << ": colour type RGB";
  }
  // Skips only now, so the headers of all the sizes are checked even where ImageMagick is absent.
  if (!ToolAvailable("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  // %k prints the number of different colours. A 32 by 32 icon has 1024 pixels, so more than 100
  // is within reach for a picture but not for a plain shape in a few flat colours.
  const ProgramResult colours = RunTool("identify", {"-format", "%k", (kBuild / "icons" / "quorl-32.png").string()});
  EXPECT_GT(std::stoi(colours.out), 100) << "a flat or blank icon";
}

}  // namespace
