#include "common/frontend.h"

namespace frontends {

std::unique_ptr<Frontend> MakeWindowFrontend(const driver::Options&, std::string& error) {
  error = "quorl: the window front end is not built yet";
  return nullptr;
}

}  // namespace frontends
