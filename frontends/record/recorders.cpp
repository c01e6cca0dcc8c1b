#include "common/frontend.h"

namespace frontends {

std::unique_ptr<Frontend> MakeRecorders(const driver::Options& options, bool, std::string& error) {
  if (options.wav_path || options.record_path) error = "quorl: recording is not built yet";
  return nullptr;
}

}  // namespace frontends
