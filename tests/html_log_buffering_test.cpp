// Streams of every buffering that setvbuf offers, with buffers from one byte
// to a megabyte and a caller's own: the log writes the same bytes through
// each as through a plain fopen stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/log_test.h"
#include "support/stream_session.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using testsupport::ReadFile;

namespace {

// A caller's own buffer of an odd size, outside the heap.
char globalBuffer[333];

struct Buffering {
  const char* name;
  int mode;
  std::size_t size;
  bool callerBuffer;

  static std::FILE* Open(const char* fileName, const char* modeText,
                         void* self) {
    const auto* buffering = static_cast<const Buffering*>(self);
    std::FILE* stream = std::fopen(fileName, modeText);
    if (stream != nullptr) {
      std::setvbuf(stream, buffering->callerBuffer ? globalBuffer : nullptr,
                   buffering->mode, buffering->size);
    }
    return stream;
  }
};

void PrintTo(const Buffering& buffering, std::ostream* out) {
  *out << buffering.name;
}

class BufferingTest : public ::testing::TestWithParam<Buffering> {};

INSTANTIATE_TEST_SUITE_P(
    Setvbuf, BufferingTest,
    ::testing::Values(
        Buffering{"FullOneByte", _IOFBF, 1, false},
        Buffering{"FullOddSize", _IOFBF, 97, false},
        Buffering{"FullLarge", _IOFBF, 1 << 20, false},
        Buffering{"FullCallerBuffer", _IOFBF, sizeof globalBuffer, true},
        Buffering{"Line", _IOLBF, 4096, false},
        Buffering{"LineCallerBuffer", _IOLBF, sizeof globalBuffer, true},
        Buffering{"Unbuffered", _IONBF, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BufferingTest, WritesTheBytesOfAPlainStream) {
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    testsupport::TempDir dir;
    const std::string expected =
        testsupport::PlainStreamSession(dir.File("plain.htm"), threadSafe, 400);
    ASSERT_FALSE(expected.empty());
    const std::string path = dir.File("buffered.htm");
    Buffering buffering = GetParam();
    {
      HtmlLog log;
      log.SetStreamOpener(&Buffering::Open, &buffering);
      ASSERT_TRUE(log.Open(path.c_str(), threadSafe, OpenMode::Overwrite));
      ASSERT_TRUE(testsupport::WriteStreamSession(log, 400));
    }  // the stream is closed with the log
    EXPECT_EQ(ReadFile(path), expected);
  }
}

}  // namespace
