// Loaded into the program with LD_PRELOAD: zlib's compress2 fails as it does
// when no memory is left, so that a picture that cannot be compressed can
// be tested without starving the whole process.

#include <zlib.h>

extern "C" int compress2(Bytef*, uLongf*, const Bytef*, uLong, int) { return Z_MEM_ERROR; }
