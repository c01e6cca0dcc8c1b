// One whole pass of the real program, headless: what each dump holds, and
// that the processor preset changes when things happen, never what they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "driver/pass.h"
#include "platform/dac.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using Bytes = std::vector<unsigned char>;

const std::vector<std::string> kDumpNames = driver::DumpPointNames();

// The suite runs the program once per preset and keeps the bytes of its dumps in dumps_; the tests
// then only compare those bytes and start nothing themselves. All but the first test look at the
// "max" run alone, and the first carries their findings over to "p60" by showing both runs equal.
class PassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* preset : {"max", "p60"}) {
      const ScratchDirectory dir;
      dir.AddFont();
      // The clock is fixed so that both runs start at the same time of day and can be compared
      // byte for byte.
      const auto result = RunProgram({"--frontend=headless", std::string("--speed=") + preset,
                                      "--clock=09:30:15.25", "--dump=d"},
                                     dir.path());
      ASSERT_EQ(result.exit_code, 0) << preset << ": " << result.err;
      // Three files for each point of the pass table, and nothing else.
      const auto files = std::distance(fs::directory_iterator(dir.path() / "d"), fs::directory_iterator());
      ASSERT_EQ(files, static_cast<std::ptrdiff_t>(3 * kDumpNames.size())) << preset;
      for (const std::string& name : kDumpNames) {
        // The prefix "1-" is the pass number. Screen and palette are stored as a pair, screen
        // first, which is the order Vga() and Dac() rely on.
        dumps_[preset][name] = {ReadBytes(dir.path() / "d" / (std::string("1-") + name + ".vga")),
                                ReadBytes(dir.path() / "d" / (std::string("1-") + name + ".dac"))};
      }
    }
  }
  static const Bytes& Vga(const char* name) { return dumps_["max"][name].first; }
  static const Bytes& Dac(const char* name) { return dumps_["max"][name].second; }
  // Pixels lie row by row, 320 to a row, so (319, 199) is byte 199 * 320 + 319 = 63999, the last
  // of a dump.
  static int At(const Bytes& vga, int x, int y) { return vga[static_cast<std::size_t>(y * 320 + x)]; }

  // Keyed by preset, then by dump name. It is static because gtest builds a new fixture object for
  // each test, while the runs happen once.
  static std::map<std::string, std::map<std::string, std::pair<Bytes, Bytes>>> dumps_;
};

std::map<std::string, std::map<std::string, std::pair<Bytes, Bytes>>> PassTest::dumps_;

TEST_F(PassTest, GivenTwoPresetsWhenTheFirstPassRunsThenEveryDumpIsTheSame) {
  for (const std::string& name : kDumpNames) {
    // The sizes come first, since two empty dumps would also compare equal.
    ASSERT_EQ(dumps_["max"][name].first.size(), 64000u) << name;
    ASSERT_EQ(dumps_["max"][name].second.size(), 768u) << name;
    EXPECT_EQ(dumps_["max"][name], dumps_["p60"][name]) << name;
  }
}

TEST_F(PassTest, GivenGraphicsModeWhenEnteredThenBlackScreenAndTheBiosPalette) {
  EXPECT_TRUE(std::all_of(Vga("graphics").begin(), Vga("graphics").end(), [](unsigned char p) { return p == 0; }));
  const auto& bios = platform::DefaultGraphicsPalette();
  EXPECT_TRUE(std::equal(bios.begin(), bios.end(), Dac("graphics").begin()));
}

TEST_F(PassTest, GivenTheTitleWhenItReturnsThenThreeLinesOfRandomColoursAndNothingElse) {
  const Bytes& vga = Vga("title");
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int p = At(vga, x, y);
      if (p == 0) continue;
      ++ink;
      // Three bands of 32 rows each; columns 35 to 306 make them 272 pixels wide.
      const bool in_line = (y >= 5 && y <= 36) || (y >= 71 && y <= 102) || (y >= 137 && y <= 168);
      ASSERT_TRUE(in_line && x >= 35 && x <= 306) << "ink at " << x << "," << y;
      ASSERT_GE(p, 64);
      ASSERT_LE(p, 254);
    }
  }
  // The loop skips black pixels, so a blank screen would pass it; this lower bound rules that out.
  EXPECT_GT(ink, 3000);
  // DAC entry 0 keeps the captured black while 1..255 have turned by 200.
  const auto& bios = platform::DefaultGraphicsPalette();
  for (int i = 1; i < 256; ++i) {
    // Entry 1 now holds what was entry 201, and entry 56 wraps round to (56 + 200) % 256 = 0.
    const int from = (i + 200) % 256;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Dac("title")[i * 3 + c], bios[static_cast<std::size_t>(from * 3 + c)]) << i;
  }
}

TEST_F(PassTest, GivenTheGreetingsWhenTheyReturnThenFireWarmAndThePlasmaWhereItsPathEnds) {
  const Bytes& vga = Vga("greetings");
  for (int x = 0; x < 320; x += 2) {
    ASSERT_GE(At(vga, x, 199), 44);
    ASSERT_LE(At(vga, x, 199), 63);
    ASSERT_EQ(At(vga, x, 199), At(vga, x + 1, 199)) << "seeds come in pairs";
  }
  int warm = 0;
  for (int y = 187; y < 199; ++y) {
    for (int x = 0; x < 320; ++x) warm += At(vga, x, y) >= 40 && At(vga, x, y) <= 63;
  }
  // Nine tenths of the 12 rows above the seeds, 3456 of 3840 pixels, must be in the fire's range;
  // the rest may have cooled below it.
  EXPECT_GT(warm, 12 * 320 * 9 / 10);
  // Frame 300 draws the window at (137, 47) in colours 116..164.
  for (int y = 47; y <= 147; ++y) {
    for (int x = 137; x <= 237; ++x) {
      ASSERT_GE(At(vga, x, y), 116);
      ASSERT_LE(At(vga, x, y), 164);
    }
  }
  // Entry 74 starts at byte 222 with its red part, and 63 is the most a six-bit DAC component
  // holds.
  EXPECT_EQ(Dac("greetings")[74 * 3], 63) << "the nearest stars' yellow";
}

TEST_F(PassTest, GivenTheWalkWhenItReturnsThenATrailOfRaisedColoursFromTheTopLeft) {
  const Bytes& vga = Vga("walk");
  int visited = 0;
  for (const unsigned char p : vga) {
    // Colours 1 to 63 must not occur: a pixel is either untouched or at least 64.
    ASSERT_TRUE(p == 0 || p >= 64) << int(p);
    visited += p != 0;
  }
  EXPECT_NE(At(vga, 0, 0), 0);
  EXPECT_GT(visited, 10000);
  EXPECT_EQ(Dac("walk"), dumps_["max"]["graphics"].second) << "the saved palette is back";
}

TEST_F(PassTest, GivenTheInterludeWhenWrittenThenColourOneOverTheTrailInTheTextCells) {
  const Bytes& walk = Vga("walk");
  const Bytes& thatsall = Vga("thatsall");
  const Bytes& folks = Vga("folks");
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool in_thatsall = y >= 86 && y <= 117 && x >= 35 && x <= 306;
      // Only pixels that differ from the previous dump are judged, so the trail may show through
      // between the strokes, but each change must be colour 1 inside the text's rectangle.
      if (At(thatsall, x, y) != At(walk, x, y)) {
        ASSERT_TRUE(in_thatsall && At(thatsall, x, y) == 1) << x << "," << y;
      }
      const bool in_folks = y >= 122 && y <= 153 && x >= 99 && x <= 242;
      if (At(folks, x, y) != At(thatsall, x, y)) {
        ASSERT_TRUE(in_folks && At(folks, x, y) == 1) << x << "," << y;
      }
    }
  }
  // Without these two checks a text that was never drawn would pass, as the loop would find no
  // difference.
  EXPECT_NE(thatsall, walk);
  EXPECT_NE(folks, thatsall);
}

TEST_F(PassTest, GivenTheMandelbrotWhenItReturnsThen319By199ComputedPixels) {
  const Bytes& vga = Vga("mandelbrot");
  for (int y = 0; y < 200; ++y) ASSERT_EQ(At(vga, 319, y), 0) << "column 319, row " << y;
  for (int x = 0; x < 320; ++x) ASSERT_EQ(At(vga, x, 199), 0) << "row 199, column " << x;
  int escaped = 0;
  for (int y = 0; y < 199; ++y) {
    for (int x = 0; x < 319; ++x) {
      const int p = At(vga, x, y);
      ASSERT_TRUE(p == 0 || (p >= 15 && p <= 64)) << p;
      escaped += p != 0;
    }
  }
  // More than half of the 63481 computed pixels must have a colour, and at least one must stay 0.
  EXPECT_GT(escaped, 319 * 199 / 2);
  EXPECT_LT(escaped, 319 * 199);
  bool last_column_computed = false;
  bool last_row_computed = false;
  // Column 318 and row 198 are the last ones computed; a coloured pixel in each shows that the
  // picture does not stop short of its edge.
  for (int y = 0; y < 199; ++y) last_column_computed |= At(vga, 318, y) != 0;
  for (int x = 0; x < 319; ++x) last_row_computed |= At(vga, x, 198) != 0;
  EXPECT_TRUE(last_column_computed && last_row_computed);
}

}  // namespace
