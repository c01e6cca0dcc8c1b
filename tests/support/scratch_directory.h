#pragma once
// A fresh directory of its own under the temporary directory, removed with
// everything in it when the object goes; and whole files read back.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Copies the built BIOSTEXT.DAT in, as name.
  void AddFont(const std::string& name = "BIOSTEXT.DAT") const;

 private:
  std::filesystem::path path_;
};

// The whole file (empty when it cannot be read).
std::vector<unsigned char> ReadBytes(const std::filesystem::path& path);
std::string Slurp(const std::filesystem::path& path);

// Every regular file directly in the directory, by name, with its bytes.
std::map<std::string, std::vector<unsigned char>> FilesIn(const std::filesystem::path& directory);

}  // namespace testing_support
