#pragma once
// How much of a Matroska file, written in order, is whole: the end of the
// last top-level element of its segment (a cluster, the tracks) that was
// written to its last byte, and the time at which the first cluster that
// is not whole begins. A file cut there is still a valid file: the segment
// is written with an unknown size until the trailer, so a player reads the
// clusters that are there. This is what a full disk keeps of a .mkv.

#include <cstdint>
#include <span>
#include <vector>

namespace frontends {

class MatroskaExtent {
 public:
  // The next bytes of the file, in order.
  void Add(std::span<const std::uint8_t> bytes);
  // The bytes whose write failed: nothing in them is whole, but the cluster
  // that they begin says when the whole ones end.
  void AddUnwritten(std::span<const std::uint8_t> bytes);
  // A seek: the bytes are no longer in order, so nothing more is known.
  void Lost() { lost_ = true; }

  // Where a cut keeps the whole elements; 0 before the tracks are whole.
  std::int64_t whole_bytes() const { return clusters_ > 0 || tracks_whole_ ? whole_end_ : 0; }
  // The time at which the kept clusters end, in the file's timecode units
  // (milliseconds): the start of the first cluster not kept, where its
  // start was seen, else of the last one kept.
  std::int64_t whole_until_ms() const { return whole_until_ms_; }

 private:
  bool ReadElementHeader();
  void Scan(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> pending_;  // the start of an element not yet parsed
  std::int64_t offset_ = 0;            // bytes seen
  std::int64_t element_end_ = 0;       // where the element being skipped ends
  std::int64_t whole_end_ = 0;
  std::int64_t whole_until_ms_ = 0;
  std::int64_t cluster_ms_ = -1;       // the timecode of the cluster being written
  std::uint32_t element_id_ = 0;
  int depth_ = 0;                      // 0: before the segment, 1: inside it
  int clusters_ = 0;
  bool in_element_ = false;
  bool tracks_whole_ = false;
  bool lost_ = false;
  bool unwritten_ = false;
};

}  // namespace frontends
