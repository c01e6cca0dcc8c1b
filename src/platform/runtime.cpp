/*
 * Formats runtime faults as one-line reports and lends out the heap's single block; a second
 * Allocate before Release throws, even if room remains.
 */
#include "platform/runtime.h"

#include <cstdio>
#include <new>

#include "platform/display_memory.h"

namespace platform {

namespace {

std::string FormatReport(int code, FaultSite site) {
  char text[64];
  // Code 5 at FontOpen gives "Runtime error 005 at 0000:0126."
  std::snprintf(text, sizeof text, "Runtime error %03d at 0000:%04X.", code, static_cast<unsigned>(site));
  return text;
}

}  // namespace

RuntimeFault::RuntimeFault(int code, FaultSite site)
    : std::runtime_error(FormatReport(code, site)), code_(code), site_(site) {}

std::string RuntimeFault::Report() const { return FormatReport(code_, site_); }

std::uint8_t* Heap::Allocate(std::uint32_t bytes) {
  // The sum used_bytes + bytes could wrap; the difference cannot while used_bytes stays within
  // size_bytes.
  if (block_taken || bytes > size_bytes - used_bytes) {
    throw RuntimeFault(kErrorHeapOverflow, FaultSite::HeapAllocate);
  }
  if (!block_) {
    // Fresh memory from DOS holds zeros here; later allocations get the
    // block back as it was left.
    block_.reset(new (std::nothrow) std::uint8_t[kSegmentBytes]());
    if (!block_) throw RuntimeFault(kErrorHeapOverflow, FaultSite::HeapAllocate);
  }
  used_bytes += bytes;
  block_taken = true;
  return block_.get();
}

// Takes the size given to Allocate, as a larger one would wrap the unsigned used_bytes; the memory
// itself stays allocated.
void Heap::Release(std::uint32_t bytes) {
  used_bytes -= bytes;
  block_taken = false;
}

}  // namespace platform
