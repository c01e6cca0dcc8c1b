#pragma once
// Runs the real quorl program in a scratch directory and collects what it
// prints and how it ends.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs build/quorl with arguments, in working directory cwd, with standard
// output and error captured (standard output is not a terminal).
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                         const std::vector<std::string>& environment = {},
                         const std::string& stdout_path = "");

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::filesystem::path& path() const { return path_; }
  // Copies the built BIOSTEXT.DAT in, as name.
  void AddFont(const std::string& name = "BIOSTEXT.DAT") const;

 private:
  std::filesystem::path path_;
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path);
// The whole file as text (empty when it cannot be read).
std::string Slurp(const std::filesystem::path& path);

}  // namespace testing_support
