// What a full disk keeps of a .mkv: the elements of the segment written to
// their last byte, whatever pieces the bytes come in.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "record/matroska_extent.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An element with a one-byte size (bodies here are under 127 bytes).
Bytes Element(const Bytes& id, const Bytes& body) {
  Bytes out = id;
  out.push_back(static_cast<std::uint8_t>(0x80 | body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Cluster(std::uint16_t timecode_ms, bool crc) {
  Bytes body;
  if (crc) body = Element({0xBF}, {1, 2, 3, 4});
  const Bytes timecode = Element({0xE7}, {static_cast<std::uint8_t>(timecode_ms >> 8), static_cast<std::uint8_t>(timecode_ms)});
  const Bytes block = Element({0xA3}, Bytes(40, 0x55));
  body.insert(body.end(), timecode.begin(), timecode.end());
  body.insert(body.end(), block.begin(), block.end());
  return Element({0x1F, 0x43, 0xB6, 0x75}, body);
}

struct File {
  Bytes bytes;
  std::size_t tracks_end = 0;
  std::size_t first_cluster_end = 0;
};

// The EBML header, a segment of unknown size, its info and tracks, a whole
// cluster at 0 ms and the first 20 bytes of one at 5000 ms.
File MakeFile(bool crc) {
  File file;
  const auto append = [&file](const Bytes& b) { file.bytes.insert(file.bytes.end(), b.begin(), b.end()); };
  append(Element({0x1A, 0x45, 0xDF, 0xA3}, {0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a'}));
  append({0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  append(Element({0xEC}, Bytes(20, 0)));                            // the void kept for the seek head
  append(Element({0x15, 0x49, 0xA9, 0x66}, {0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40}));  // info
  append(Element({0x16, 0x54, 0xAE, 0x6B}, Bytes(30, 0xAE)));      // tracks
  file.tracks_end = file.bytes.size();
  append(Cluster(0, crc));
  file.first_cluster_end = file.bytes.size();
  const Bytes second = Cluster(5000, crc);
  append(Bytes(second.begin(), second.begin() + 20));
  return file;
}

TEST(MatroskaExtentTest, GivenAFileCutInAClusterThenTheWholeClustersAreKeptUntilTheCutClusterBegins) {
  for (const bool crc : {false, true}) {
    const File file = MakeFile(crc);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, file.bytes.size()}) {
      frontends::MatroskaExtent extent;
      for (std::size_t at = 0; at < file.bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, file.bytes.size() - at);
        extent.Add(std::span(file.bytes).subspan(at, n));
      }
      EXPECT_EQ(extent.whole_bytes(), static_cast<std::int64_t>(file.first_cluster_end)) << crc << " " << piece;
      EXPECT_EQ(extent.whole_until_ms(), 5000) << crc << " " << piece;
    }
  }
}

TEST(MatroskaExtentTest, GivenTheNextClusterOnlyInTheFailedWriteThenItsStartEndsTheKeptTimeButKeepsNoByte) {
  const File file = MakeFile(true);
  frontends::MatroskaExtent extent;
  extent.Add(std::span(file.bytes).first(file.first_cluster_end));
  EXPECT_EQ(extent.whole_until_ms(), 0) << "the whole cluster's own start, until the next is seen";
  extent.AddUnwritten(std::span(file.bytes).subspan(file.first_cluster_end));
  EXPECT_EQ(extent.whole_bytes(), static_cast<std::int64_t>(file.first_cluster_end));
  EXPECT_EQ(extent.whole_until_ms(), 5000);
}

TEST(MatroskaExtentTest, GivenOnlyPartOfTheTracksOrASeekThenNothingIsKeptOrNothingMoreIsLearnt) {
  const File file = MakeFile(false);
  frontends::MatroskaExtent cut;
  cut.Add(std::span(file.bytes).first(file.tracks_end - 1));
  EXPECT_EQ(cut.whole_bytes(), 0) << "no file without its tracks";
  frontends::MatroskaExtent sought;
  sought.Add(std::span(file.bytes).first(file.tracks_end));
  sought.Lost();
  sought.Add(std::span(file.bytes).subspan(file.tracks_end));
  EXPECT_EQ(sought.whole_bytes(), static_cast<std::int64_t>(file.tracks_end));
}

}  // namespace
