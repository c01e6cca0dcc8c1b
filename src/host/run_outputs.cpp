/*
 * Vets a run's output names before the run. Names are first compared with the font, with one
 * another and with the dump directory, which touches nothing on disk; then the dump directory is
 * checked, made if a recording goes into it, and each file name is checked last. The first refusal
 * ends the work and names the option concerned where a file is at fault.
 */
#include "host/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "driver/option_table.h"
#include "host/dumps.h"
#include "host/output_file.h"

namespace host {

namespace {

std::string Quoted(const std::string& path) {
  std::string shown(1, '\'');
  shown.append(driver::Printable(path)).push_back('\'');
  return shown;
}

// The directory that holds `path`, as a name SameFile takes.
std::string DirectoryOf(const std::string& path) {
  // A bare name such as "x.wav" has an empty parent, which stat would not find, so it becomes ".".
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

}  // namespace

Status CheckRunOutputs(const RunOutputs& outputs) {
  bool a_recording_in_the_dumps = false;
  for (std::size_t i = 0; i < outputs.files.size(); ++i) {
    const RunOutputs::File& file = outputs.files[i];
    if (outputs.font && SameFile(file.path, *outputs.font)) {
      return Failure{"bad value for --" + file.option + ": " + Quoted(file.path) +
                     " is the demo's font; choose another file name"};
    }
    // Looking only at earlier files compares each pair once and never a file with itself.
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(file.path, outputs.files[j].path)) {
        return Failure{"--" + file.option + " and --" + outputs.files[j].option + " name the same file " +
                       Quoted(file.path)};
      }
    }
    if (outputs.dump_directory && SameFile(file.path, *outputs.dump_directory)) {
      return Failure{"--" + file.option + " and --dump name the same path " + Quoted(file.path) + "; choose another"};
    }
    if (outputs.dump_directory && SameFile(DirectoryOf(file.path), *outputs.dump_directory)) {
      a_recording_in_the_dumps = true;
    }
  }
  if (outputs.dump_directory) {
    if (Status refused = CheckDumpDirectory(*outputs.dump_directory); !refused) {
      return Failure{driver::Printable(refused.error().line), refused.error().error_number};
    }
  }
  // A recording's file is made before the run: where it goes into the dump
  // directory, that directory is made now, and taken away again if the run
  // is refused all the same.
  bool made_dump_directory = false;
  if (a_recording_in_the_dumps) {
    // CheckOutputName refuses a file whose directory is missing, so this has to come before the
    // loop below. The flag is true only when this call made the directory; one that already stood
    // there is never removed.
    made_dump_directory = ::mkdir(outputs.dump_directory->c_str(), 0755) == 0;
  }
  for (const RunOutputs::File& file : outputs.files) {
    if (Status refused = CheckOutputName(file.path); !refused) {
      if (made_dump_directory) ::rmdir(outputs.dump_directory->c_str());
      return Failure{"bad value for --" + file.option + ": " + driver::Printable(refused.error().line),
                     refused.error().error_number};
    }
  }
  return {};
}

}  // namespace host
