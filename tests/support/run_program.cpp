/*
 * Forks and executes the program under test, with its output sent to two files in the working
 * directory that are read back and deleted once it ends. Files rather than pipes mean the child
 * cannot stall on a full pipe while the parent sits in waitpid. Scratch directories give such runs
 * a place to work, and the whole-file readers serve for what they leave behind.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Needs an absolute cwd: the child opens the capture files after chdir, so a relative path would
// be resolved a second time. Concurrent runs need different directories, since the capture names
// are fixed.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                         const std::vector<std::string>& environment, const std::string& stdout_path) {
  const auto out_path = cwd / ".quorl-test-out";
  const auto err_path = cwd / ".quorl-test-err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // A given stdout_path must already exist, as it is opened without O_CREAT; result.out is then
    // empty because no capture file is made.
    const int out = stdout_path.empty() ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                        : ::open(stdout_path.c_str(), O_WRONLY);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(in, 0);
    for (const auto& assignment : environment) ::putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> argv;
    std::string program = QUORL_BINARY;
    argv.push_back(program.data());
    // execv wants mutable pointers, and the copies must all be in place before their addresses are
    // taken.
    std::vector<std::string> copies(arguments);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  // A child killed by signal 9 reports 137, as in a shell; 126 means chdir failed and 127 that
  // execv did.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

ScratchDirectory::ScratchDirectory() {
  // The process id separates test processes and the counter separates objects within one;
  // remove_all clears leftovers from an earlier process with the same id.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("quorl-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overloads keep the destructor from throwing.
  std::error_code ignored;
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

}  // namespace testing_support
