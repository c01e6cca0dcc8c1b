/*
 * Gives a test a private directory that lasts as long as the object, and reads files back whole
 * for comparison. The constructor creates the directory or throws, so a constructed object has one
 * to work in. FilesIn builds on ReadBytes to take a snapshot that can be compared with another by
 * ==.
 */
#include "support/scratch_directory.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

ScratchDirectory::ScratchDirectory() {
  // mkdtemp makes a new directory under a name nobody else can have taken.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorl-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // A test may have taken the directory's own permissions away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::AddFont(const std::string& name) const {
  std::filesystem::copy_file(QUORL_FONT, path_ / name, std::filesystem::copy_options::overwrite_existing);
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Subdirectories are skipped, and a symbolic link to a regular file counts as one. A directory
// that cannot be opened gives an empty map, because the error_code overload yields an end
// iterator.
std::map<std::string, std::vector<unsigned char>> FilesIn(const std::filesystem::path& directory) {
  std::map<std::string, std::vector<unsigned char>> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

}  // namespace testing_support
