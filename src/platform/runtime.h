#pragma once
// The language runtime under the demo: its heap, its fault report and the
// break that Ctrl+C asks for.
//
// A fault ends the program on the spot: the report "Runtime error NNN at
// SSSS:OOOO." goes to the console and NNN becomes the exit code. The video
// mode is left as it is.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Error numbers of the runtime.
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorReadPastEnd = 100;
inline constexpr int kErrorDiskWrite = 101;
inline constexpr int kErrorDivisionByZero = 200;
inline constexpr int kErrorHeapOverflow = 203;
inline constexpr int kErrorFloatingOverflow = 205;
inline constexpr int kErrorInvalidFloat = 207;

// Where in the program a fault happened, shown as segment:offset. Each site
// that can fault has its own address.
enum class FaultSite : std::uint16_t {
  FontOpen = 0x0126,
  FontRead = 0x0149,
  FontClose = 0x015A,
  ConsoleWrite = 0x0E2F,
  HeapAllocate = 0x1C41,
  RealArithmetic = 0x2A6D,
  RealDivide = 0x2B13,
  RealTruncate = 0x2B9E,
};

class RuntimeFault : public std::runtime_error {
 public:
  RuntimeFault(int code, FaultSite site);
  int code() const { return code_; }
  FaultSite site() const { return site_; }
  // "Runtime error 100 at 0000:0149."
  std::string Report() const;

 private:
  int code_;
  FaultSite site_;
};

// The run was broken into (Ctrl+C, SIGTERM, window closed, Esc): exit 255.
class BreakRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "break"; }
};
inline constexpr int kExitBreak = 255;

// The heap: one arena of a set size. The demo allocates exactly one block,
// the 64,000-byte back buffer, and frees it before it allocates it again, so
// the block always starts at offset 0 and keeps what it last held.
struct Heap {
  std::uint32_t size_bytes = 0;
  std::uint32_t used_bytes = 0;
  alignas(64) std::uint8_t* block = nullptr;
  bool block_taken = false;

  std::uint8_t* Allocate(std::uint32_t bytes);
  void Release(std::uint32_t bytes);
  ~Heap();
};

}  // namespace platform
