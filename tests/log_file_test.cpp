#include "detail/io/log_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using tablelog::detail::LogFile;
using testsupport::ReadFile;

TEST(LogFile, WritesBytesAndLinesInBinaryMode) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.txt");
  {
    LogFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_TRUE(file.Write("ignored", 0));
    EXPECT_TRUE(file.WriteLine("line"));
    EXPECT_TRUE(file.WriteLine("part-not-this", 4));
    EXPECT_TRUE(file.WriteLine(""));
  }
  EXPECT_EQ(ReadFile(path), "abcline\npart\n\n");
}

TEST(LogFile, OpenReplacesTheStreamAndCloseIsIdempotent) {
  testsupport::TempDir dir;
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  LogFile file;
  ASSERT_TRUE(file.Open(first.c_str(), "wb"));
  file.WriteLine("one");
  ASSERT_TRUE(file.Open(second.c_str(), "wb"));
  EXPECT_EQ(ReadFile(first), "one\n") << "the first stream was closed";
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close()) << "no stream is held";
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(dir.File("missing/x").c_str(), "wb"));
  EXPECT_FALSE(file.IsOpen());
}

TEST(LogFile, FlushHandsBufferedBytesToTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.txt");
  LogFile file;
  EXPECT_FALSE(file.Flush()) << "no stream";
  ASSERT_TRUE(file.Open(path.c_str(), "wb"));
  ASSERT_TRUE(file.WriteLine("kept"));
  EXPECT_EQ(ReadFile(path), "") << "still in the stream's buffer";
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(ReadFile(path), "kept\n");
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Flush());
}

TEST(LogFile, AdoptTakesOverAnOpenStream) {
  testsupport::TempDir dir;
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  LogFile file;
  ASSERT_TRUE(file.Open(first.c_str(), "wb"));
  file.WriteLine("one");
  ASSERT_TRUE(file.Adopt(std::fopen(second.c_str(), "wb")));
  EXPECT_EQ(ReadFile(first), "one\n") << "the previous stream was closed";
  EXPECT_TRUE(file.WriteLine("two"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(second), "two\n") << "the adopted stream was closed";
}

TEST(LogFile, AdoptingNoStreamLeavesTheFileClosed) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.txt");
  LogFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "wb"));
  file.WriteLine("kept");
  EXPECT_FALSE(file.Adopt(nullptr));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFile(path), "kept\n");
}

// Pieces of every size around the stream's buffer arrive whole and in
// order.
TEST(LogFile, PiecesOfEverySizeArriveInOrder) {
  testsupport::TempDir dir;
  const std::string path = dir.File("pieces.txt");
  std::string expected;
  {
    LogFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    std::vector<int> sizes = {1,    2,    3,    4095,  4096, 4097, 1,
                              8191, 8192, 8193, 65536, 5,    0,    300};
    for (int i = 0; i < 500; ++i) sizes.push_back(i * 37 % 5000);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string piece(std::size_t(sizes[i]), char('a' + i % 26));
      if (i % 5 == 4) {
        ASSERT_TRUE(file.WriteLine(piece.c_str(), int(piece.size())));
        expected += piece + "\n";
      } else {
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        expected += piece;
      }
    }
  }
  EXPECT_EQ(ReadFile(path), expected);
}

// Whether the file at `path` holds the first `count` bytes of `written`;
// says how much it holds otherwise, without printing kilobytes of bytes.
::testing::AssertionResult Holds(const std::string& path,
                                 const std::string& written,
                                 std::size_t count) {
  const std::string held = ReadFile(path);
  if (held == written.substr(0, count)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the file holds " << held.size() << " bytes, not the first "
         << count << " of " << written.size() << " written";
}

// A file the log opens itself holds its bytes in a block of its own, of the
// size of the stream's buffer, and hands the block on only when it is full,
// filled to its end, as the stream's buffer would be: a piece that ends
// exactly at the block's end waits; of a longer one, the whole blocks go on
// at once and the rest waits.
TEST(LogFile, BlockGoesToTheFileWholeOnceFull) {
  testsupport::TempDir dir;
  const std::string path = dir.File("block.txt");
  LogFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
  ASSERT_NE(file.Block(), nullptr) << "a file, not a terminal";
  const std::size_t size = file.Block()->Capacity();
  ASSERT_GE(size, 32u);
  std::string written;
  const auto write = [&](const std::string& piece) {
    written += piece;
    return file.Write(piece.data(), piece.size());
  };

  ASSERT_TRUE(write(std::string(size - 1, 'a')));
  ASSERT_TRUE(write("b"));
  EXPECT_TRUE(Holds(path, written, 0)) << "full to its last byte, and held";
  ASSERT_TRUE(write("c"));
  EXPECT_TRUE(Holds(path, written, size)) << "the next byte sent it on";
  ASSERT_TRUE(write(std::string(2 * size + 3, 'd')));
  EXPECT_TRUE(Holds(path, written, 3 * size))
      << "the block filled, then the whole block that followed";
  ASSERT_TRUE(write(std::string(size - 10, 'e')));
  EXPECT_TRUE(Holds(path, written, 3 * size)) << "4 + size - 10 bytes held";
  ASSERT_TRUE(write(std::string(20, 'f')));
  EXPECT_TRUE(Holds(path, written, 4 * size))
      << "a piece with no room for all of it fills the block first";

  // A flush with the block partly filled hands on what it holds.
  ASSERT_TRUE(file.WriteLine("tail"));
  written += "tail\n";
  EXPECT_TRUE(Holds(path, written, 4 * size));
  ASSERT_TRUE(file.Flush());
  EXPECT_TRUE(Holds(path, written, written.size()));
  EXPECT_EQ(file.Block()->Size(), 0u);

  // Bytes composed in the block itself count like written ones.
  std::memcpy(file.Block()->End(), "xyz", 3);
  file.Block()->Commit(3);
  written += "xyz";
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(Holds(path, written, written.size())) << "closing writes it";
}

// A stream the file is given keeps its own buffering, which the file cannot
// know: no block stands in front of it.
TEST(LogFile, AdoptedStreamHasNoBlock) {
  testsupport::TempDir dir;
  LogFile file;
  ASSERT_TRUE(file.Adopt(std::fopen(dir.File("given.txt").c_str(), "wb")));
  EXPECT_EQ(file.Block(), nullptr);
}

// A flush that fails with the block partly filled: the block's bytes are
// lost, the flush says so, and so does every later write and flush.
TEST(LogFile, FlushOfAPartBlockThatFailsSticks) {
  LogFile file;
  if (!file.Open("/dev/full", "wb")) GTEST_SKIP() << "no /dev/full here";
  // Wine's C runtime takes any character device for a terminal.
  if (file.Block() == nullptr) GTEST_SKIP() << "/dev/full is a terminal here";
  ASSERT_TRUE(file.WriteLine("waits in the block"));
  EXPECT_FALSE(file.Failed());
  EXPECT_FALSE(file.Flush());
  EXPECT_TRUE(file.Failed());
  EXPECT_EQ(file.Block()->Size(), 0u) << "the lost bytes are dropped";
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Flush());
}

// A full device refuses the write that needs the buffer flushed; from then
// on the file knows that bytes are lost and says so for every write and
// flush, until it gets another stream.
TEST(LogFile, FailureOfAFullDeviceSticks) {
  LogFile file;
  if (!file.Open("/dev/full", "wb")) GTEST_SKIP() << "no /dev/full here";
  const std::string piece(100, 'x');
  int accepted = 0;
  while (accepted < 100000 && file.Write(piece.data(), piece.size())) {
    ++accepted;
  }
  ASSERT_LT(accepted, 100000) << "the full device must refuse a write at last";
  EXPECT_TRUE(file.Failed());
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Flush()) << "the stream's buffer was dropped, not written";
  EXPECT_FALSE(file.WriteLine("x"));

  testsupport::TempDir dir;
  ASSERT_TRUE(file.Open(dir.File("fresh.txt").c_str(), "wb"));
  EXPECT_FALSE(file.Failed());
  EXPECT_TRUE(file.WriteLine("fresh"));
  EXPECT_TRUE(file.Flush());
}
