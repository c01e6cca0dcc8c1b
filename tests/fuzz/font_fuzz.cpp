// The font check and load on arbitrary files. Byte 0 of the input chooses
// how the directory entry is spelt (none, BIOSTEXT.DAT, biostext.dat,
// BiosText.Dat) and whether a directory bIOSTEXT.DAT sits beside it; the
// rest is the file. The driver's own search and load run through the
// emulated DOS, and the big-text writer then draws with what was loaded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "driver/driver.h"
#include "platform/pc.h"
#include "toolkit/font.h"
#include "vga/surface.h"

namespace {

namespace fs = std::filesystem;

fs::path g_directory;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RemoveDirectory() {
  std::error_code ignored;
  fs::remove_all(g_directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string name = (fs::temp_directory_path() / "quorl-font-fuzz-XXXXXX").string();
  Require(::mkdtemp(name.data()) != nullptr);
  g_directory = name;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  for (const auto& entry : fs::directory_iterator(g_directory)) fs::remove_all(entry.path());

  static const char* const kSpellings[] = {nullptr, "BIOSTEXT.DAT", "biostext.dat", "BiosText.Dat"};
  const char* spelling = kSpellings[data[0] & 3];
  const bool with_directory = (data[0] & 4) != 0;
  const std::uint8_t* content = data + 1;
  const std::size_t content_bytes = size - 1;
  if (spelling != nullptr) {
    std::ofstream(g_directory / spelling, std::ios::binary)
        .write(reinterpret_cast<const char*>(content), static_cast<std::streamsize>(content_bytes));
  }
  if (with_directory) fs::create_directory(g_directory / "bIOSTEXT.DAT");

  platform::PcConfig config;
  config.costs = platform::CostsForPreset("max").value();
  config.dos_directory = g_directory.string();
  config.console_fd = -1;
  driver::PowerOn(config);

  Require(driver::FontFilePresent() == (spelling != nullptr || with_directory));
  if (!driver::FontFilePresent()) return 0;
  vga::EnterGraphicsMode();
  try {
    driver::LoadFont();
  } catch (const platform::RuntimeFault& fault) {
    // The load opens the entry that sorts first: the directory where it
    // sorts before the file's spelling.
    const bool opens_directory =
        spelling == nullptr || (with_directory && std::string_view("bIOSTEXT.DAT") < std::string_view(spelling));
    if (opens_directory) Require(fault.code() == platform::kErrorAccessDenied);
    else Require(fault.code() == platform::kErrorReadPastEnd && content_bytes < toolkit::kGlyphFontBytes);
    Require(platform::g_pc.dos.open_fd == -1 || fault.code() != platform::kErrorReadPastEnd);
    return 0;
  }
  Require(spelling != nullptr && content_bytes >= toolkit::kGlyphFontBytes);
  Require(!with_directory || std::string_view(spelling) < std::string_view("bIOSTEXT.DAT"));
  Require(std::equal(toolkit::GlyphFont.begin(), toolkit::GlyphFont.end(), content));
  Require(platform::g_pc.dos.open_fd == -1);

  // Nine-character lines at the rows the demo uses, made of the file's own
  // bytes, in a fixed colour and in random colours.
  std::string text(9, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(content[i * 401]);
  for (const std::int16_t row : {0, 66, 132, 81, 117}) {
    toolkit::WriteBigText(0, row, text, 1);
    toolkit::WriteBigText(0, row, text, 256);
  }
  return 0;
}
