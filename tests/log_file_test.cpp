#include "detail/log_file.h"

#include <gtest/gtest.h>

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
  file.Close();
  file.Close();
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
  file.Close();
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
  file.Close();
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
