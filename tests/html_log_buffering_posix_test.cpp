// Streams of the C library's own kinds, and a real terminal: the log writes
// the same bytes through each as through a plain fopen stream, and a
// terminal's line-buffered stream gets each row at its line feed. POSIX
// only: fmemopen, open_memstream, fopencookie and pseudo-terminals.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // fopencookie
#endif
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "support/log_test.h"
#include "support/stream_session.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::ReadFile;

namespace {

// What an opener makes, and where the bytes end up.
struct StreamKind {
  const char* name;
  std::FILE* (*open)(const char* fileName, const char* modeText, void* self);
  std::string (*written)(void* self, const std::string& fileName);
};

struct Opened {
  std::string path;
  int mode = _IOFBF;
  std::size_t size = 0;
  // fmemopen and open_memstream
  std::unique_ptr<char[]> memory;
  char* dynamic = nullptr;
  std::size_t dynamicSize = 0;
};

std::string FromFile(void*, const std::string& fileName) {
  return ReadFile(fileName);
}

constexpr std::size_t kMemorySize = std::size_t(4) << 20;

std::FILE* OpenMemory(const char*, const char*, void* self) {
  auto* opened = static_cast<Opened*>(self);
  opened->memory.reset(new char[kMemorySize]());
  return fmemopen(opened->memory.get(), kMemorySize, "w");
}

std::string FromMemory(void* self, const std::string&) {
  return static_cast<Opened*>(self)->memory.get();
}

std::FILE* OpenMemstream(const char*, const char*, void* self) {
  auto* opened = static_cast<Opened*>(self);
  return open_memstream(&opened->dynamic, &opened->dynamicSize);
}

std::string FromMemstream(void* self, const std::string&) {
  auto* opened = static_cast<Opened*>(self);
  std::string bytes(opened->dynamic, opened->dynamicSize);
  std::free(opened->dynamic);
  opened->dynamic = nullptr;
  return bytes;
}

ssize_t WriteToFd(void* cookie, const char* bytes, std::size_t size) {
  const ssize_t written = ::write(*static_cast<int*>(cookie), bytes, size);
  return written < 0 ? 0 : written;
}

int CloseFd(void* cookie) {
  const int status = ::close(*static_cast<int*>(cookie));
  delete static_cast<int*>(cookie);
  return status;
}

std::FILE* OpenCookie(const char* fileName, const char*, void* self) {
  auto* opened = static_cast<Opened*>(self);
  const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return nullptr;
  cookie_io_functions_t functions{};
  functions.write = &WriteToFd;
  functions.close = &CloseFd;
  std::FILE* stream = fopencookie(new int(fd), "w", functions);
  if (stream != nullptr) {
    std::setvbuf(stream, nullptr, opened->mode, opened->size);
  }
  return stream;
}

struct BufferingCase {
  const char* name;
  StreamKind kind;
  int mode;
  std::size_t size;
};

void PrintTo(const BufferingCase& c, std::ostream* out) { *out << c.name; }

class StreamKindTest : public ::testing::TestWithParam<BufferingCase> {};

constexpr StreamKind kCookie{"cookie", &OpenCookie, &FromFile};
constexpr StreamKind kMemory{"fmemopen", &OpenMemory, &FromMemory};
constexpr StreamKind kMemstream{"memstream", &OpenMemstream, &FromMemstream};

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamKindTest,
    ::testing::Values(BufferingCase{"CookieFull", kCookie, _IOFBF, 61},
                      BufferingCase{"CookieLine", kCookie, _IOLBF, 4096},
                      BufferingCase{"CookieUnbuffered", kCookie, _IONBF, 0},
                      BufferingCase{"Fmemopen", kMemory, _IOFBF, 0},
                      BufferingCase{"OpenMemstream", kMemstream, _IOFBF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same session through a plain fopen stream and through the stream of
// the case: byte for byte the same document.
TEST_P(StreamKindTest, WritesTheBytesOfAPlainStream) {
  const BufferingCase& c = GetParam();
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    testsupport::TempDir dir;
    const std::string expected =
        testsupport::PlainStreamSession(dir.File("plain.htm"), threadSafe, 400);
    ASSERT_FALSE(expected.empty());
    Opened opened;
    opened.path = dir.File("stream.htm");
    opened.mode = c.mode;
    opened.size = c.size;
    {
      HtmlLog log;
      log.SetStreamOpener(c.kind.open, &opened);
      ASSERT_TRUE(
          log.Open(opened.path.c_str(), threadSafe, OpenMode::Overwrite));
      ASSERT_TRUE(testsupport::WriteStreamSession(log, 400));
    }  // the stream is closed with the log
    EXPECT_EQ(c.kind.written(&opened, opened.path), expected);
  }
}

// Reads what a pseudo-terminal's master has until `count` bytes came or
// nothing more comes for a while.
std::string ReadMaster(int master, std::size_t count) {
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < count) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) break;
    const ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, std::size_t(got));
  }
  return bytes;
}

// A terminal, opened by its path: the C library makes its stream
// line-buffered, so each row reaches the terminal at its line feed, and a
// few hundred rows arrive whole.
TEST(TerminalTest, RowsArriveAtTheirLineFeed) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  {
    // Raw, so that the terminal passes the bytes on unchanged.
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(fd, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
    ::close(fd);
  }
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    HtmlLog log;
    ASSERT_TRUE(log.Open(slave.c_str(), threadSafe, OpenMode::Append));
    EXPECT_EQ(ReadMaster(master, testsupport::kHeader.size()),
              testsupport::kHeader)
        << "a terminal holds no bytes: a new document starts";
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
    const std::string table =
        "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
    EXPECT_EQ(ReadMaster(master, table.size()), table);
    const std::string text(40, 'x');
    for (int i = 0; i < 300; ++i) {
      const std::string number = std::to_string(i);
      const std::string cell = std::string("<TD BGCOLOR=\"") +
                               (i % 2 ? "#F0F0F0" : "#FFFFFF") + "\">";
      const std::string row =
          "<TR ALIGN=\"CENTER\">" + cell + number + cell + text + " \n";
      ASSERT_TRUE(log.WriteRow({number, text}));
      // Without a flush: the line feed pushed the row out.
      ASSERT_EQ(ReadMaster(master, row.size()), row) << "row " << i;
    }
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(ReadMaster(master, testsupport::kTrailer.size()),
              testsupport::kTrailer);
  }
  ::close(master);
}

}  // namespace
