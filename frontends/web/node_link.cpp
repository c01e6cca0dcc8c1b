// The Node entry's link(2), a real hard link through Node: the toolchain's
// C library answers EMLINK for every call. The output files place a
// cut-short recording beside an earlier file with it, never replacing one.
// (Its fsync(2) is node_fsync.js.)

#include <emscripten.h>
#include <unistd.h>

#include <cerrno>

namespace {

// 0, or the errno of the failure.
EM_JS(int, NodeLink, (const char* from, const char* to), {
  try {
    require('fs').linkSync(UTF8ToString(from), UTF8ToString(to));
    return 0;
  } catch (e) {
    if (e.code) return NODEFS.convertNodeCode(e);
    throw e;
  }
});

}  // namespace

extern "C" int link(const char* from, const char* to) {
  const int error = NodeLink(from, to);
  if (error == 0) return 0;
  errno = error;
  return -1;
}
