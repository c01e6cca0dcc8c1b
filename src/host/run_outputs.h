#pragma once
// Where a run will write, checked before it starts, so that a run that
// could not write or name its files is refused at once (exit 2) with
// nothing created, instead of failing after it has played.

#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace host {

struct RunOutputs {
  struct File {
    std::string option;  // "wav", "record"
    std::string path;
  };
  std::vector<File> files;
  std::optional<std::string> dump_directory;
  // The demo's font, which nothing the run writes may replace.
  std::optional<std::string> font;
};

// Each file's name can be made (CheckOutputName), no two outputs name one
// file, none is the font, and the dump directory can take the dumps
// (CheckDumpDirectory). The failure's line names the option. Creates
// nothing, but for a missing dump directory that a recording goes into:
// the recording's file is made before the run, so its directory is made
// here.
Status CheckRunOutputs(const RunOutputs& outputs);

}  // namespace host
