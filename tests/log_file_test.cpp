#include "tablelog/log_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

using tablelog::LogFile;
using testsupport::ReadFile;

TEST(LogFile, WritesBytesAndLinesInBinaryMode) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.txt");
  {
    LogFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("abc", 3), 3);
    EXPECT_EQ(file.Write("ignored", 0), 0);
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

TEST(LogFile, ExistsOnlyForReadableFiles) {
  testsupport::TempDir dir;
  const std::string path = dir.File("present.txt");
  EXPECT_FALSE(LogFile::Exists(path.c_str()));
  testsupport::WriteFile(path, "");
  EXPECT_TRUE(LogFile::Exists(path.c_str()));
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
