// The one way the program writes a file: whole under its name, or nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "host/output_file.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ScratchDirectory;

// Fails the way fsync does, with -1 and the reason in errno, so that the test can look for EIO in
// the error that Commit returns.
int FailingSync(int) {
  errno = EIO;
  return -1;
}

TEST(OutputFileTest, GivenBytesWrittenInAndOutOfOrderWhenCommittedThenTheFileHoldsThemAndNoPartIsLeft) {
  const ScratchDirectory dir;
  const fs::path path = dir.path() / "out.bin";
  host::OutputFile file;
  ASSERT_TRUE(file.Create(path.string()));
  EXPECT_TRUE(fs::exists(path.string() + ".part"));
  EXPECT_FALSE(fs::exists(path)) << "nothing under the final name before the commit";
  const std::vector<std::uint8_t> body{1, 2, 3, 4, 5, 6};
  const std::vector<std::uint8_t> head{9, 9};
  ASSERT_TRUE(file.Write(body));
  // Offset 1 counts from the start of the file: the 9s replace the 2 and the 3, giving 1 9 9 4 5
  // 6. The next Write still goes to offset 6, so eight bytes are expected.
  ASSERT_TRUE(file.WriteAt(1, head));
  ASSERT_TRUE(file.Write(head)) << "appends after the body, not after the patch";
  const host::Status committed = file.Commit();
  ASSERT_TRUE(committed) << committed.error().line;
  EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{1, 9, 9, 4, 5, 6, 9, 9}));
  // Walks the whole directory, so a leftover under any other name fails too, not just the .part
  // file.
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), path) << "only the file";
}

TEST(OutputFileTest, GivenAFailingFlushWhenCommittedThenNeitherTheFileNorItsPartRemains) {
  const ScratchDirectory dir;
  const fs::path path = dir.path() / "out.bin";
  host::OutputFile file(FailingSync);
  ASSERT_TRUE(file.Create(path.string()));
  ASSERT_TRUE(file.Write(std::vector<std::uint8_t>(100, 7)));
  const host::Status committed = file.Commit();
  ASSERT_FALSE(committed);
  // A find result of 0 means that the line starts with this text; what follows it is left open.
  EXPECT_EQ(committed.error().line.find("cannot write " + path.string()), 0u) << committed.error().line;
  EXPECT_EQ(committed.error().error_number, EIO);
  EXPECT_EQ(committed.error().Printed(), "quorl: " + committed.error().line);
  EXPECT_FALSE(fs::exists(path)) << "a file the disk did not take is never completed";
  EXPECT_FALSE(fs::exists(path.string() + ".part"));
}

TEST(OutputFileTest, GivenAnUncommittedFileWhenDestroyedThenNothingIsLeft) {
  const ScratchDirectory dir;
  const fs::path path = dir.path() / "out.bin";
  {
    // The inner block ends the file's life before the directory is looked at: the destructor, with
    // no Commit before it, has to remove the part.
    host::OutputFile file;
    ASSERT_TRUE(file.Create(path.string()));
    ASSERT_TRUE(file.Write(std::vector<std::uint8_t>(10, 1)));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The parent directory does not exist, and the write must report failure rather than create it.
  EXPECT_FALSE(host::WriteWholeFile((dir.path() / "missing" / "x").string(), {})) << "no directory, no file";
}

}  // namespace
