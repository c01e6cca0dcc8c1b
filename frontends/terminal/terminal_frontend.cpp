#include "common/frontend.h"

namespace frontends {

std::unique_ptr<Frontend> MakeTerminalFrontend(const driver::Options&, std::string& error) {
  error = "quorl: the terminal front end is not built yet";
  return nullptr;
}

}  // namespace frontends
