#include "host/run_outputs.h"

#include "driver/option_table.h"
#include "host/dumps.h"
#include "host/output_file.h"

namespace host {

Status CheckRunOutputs(const RunOutputs& outputs) {
  for (std::size_t i = 0; i < outputs.files.size(); ++i) {
    const RunOutputs::File& file = outputs.files[i];
    std::string shown(1, '\'');
    shown.append(driver::Printable(file.path)).push_back('\'');
    if (outputs.font && SameFile(file.path, *outputs.font)) {
      return Failure{"bad value for --" + file.option + ": " + shown + " is the demo's font; choose another file name"};
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(file.path, outputs.files[j].path)) {
        return Failure{"--" + file.option + " and --" + outputs.files[j].option + " name the same file " + shown};
      }
    }
    if (outputs.dump_directory && SameFile(file.path, *outputs.dump_directory)) {
      return Failure{"--" + file.option + " and --dump name the same path " + shown + "; choose another"};
    }
    if (Status refused = CheckOutputName(file.path); !refused) {
      return Failure{"bad value for --" + file.option + ": " + driver::Printable(refused.error().line),
                     refused.error().error_number};
    }
  }
  if (outputs.dump_directory) {
    if (Status refused = CheckDumpDirectory(*outputs.dump_directory); !refused) {
      return Failure{driver::Printable(refused.error().line), refused.error().error_number};
    }
  }
  return {};
}

}  // namespace host
