// Append decides on the header by asking the file system whether the file
// holds bytes, never by opening it, and reads the end of a document it
// continues only where it can: a FIFO does not block the decision, a file
// the user may write but not read and a process at its descriptor limit are
// continued without a second header. POSIX only: FIFOs, users and
// descriptor limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/log_test.h"
#include "support/write_only_file.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

using namespace std::chrono_literals;

const std::string kRow = "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">more \n";

// Continues `path` with a table and one row; 0 when every call succeeded.
int AppendOneRow(const std::string& path) {
  HtmlLog log;
  if (!log.Open(path.c_str(), false, OpenMode::Append)) return 1;
  if (!log.BeginTable(1, nullptr, 1, 100, TableAlign::Center)) return 2;
  if (!log.WriteRow({"more"})) return 3;
  return log.Close() ? 0 : 4;
}

// Everything a FIFO's reader gets until the writer closes it.
std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, std::size_t(got));
  }
  return bytes;
}

// A reader is waiting: Open returns at once and the reader gets a whole
// document, header included, since a FIFO holds no bytes of its own. No
// reader yet: Open waits, as every writer of a FIFO does, until one comes.
TEST(AppendTest, FifoWithAndWithoutAReader) {
  for (bool readerFirst : {true, false}) {
    SCOPED_TRACE(readerFirst ? "reader first" : "writer first");
    testsupport::TempDir dir;
    const std::string fifo = dir.File("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<std::string> received;
    std::thread reader;
    const auto startReader = [&] {
      reader = std::thread([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        received.set_value(fd < 0 ? "no reader" : ReadAll(fd));
        if (fd >= 0) ::close(fd);
      });
    };
    if (readerFirst) startReader();
    auto appended =
        std::async(std::launch::async, [&] { return AppendOneRow(fifo); });
    if (!readerFirst) {
      EXPECT_EQ(appended.wait_for(200ms), std::future_status::timeout)
          << "a FIFO without a reader takes no bytes";
      startReader();
    }
    if (appended.wait_for(10s) != std::future_status::ready) {
      // Let the stuck open go on, so that the test can end.
      const int unblock = ::open(fifo.c_str(), O_RDWR);
      ADD_FAILURE() << "Open on a FIFO did not return";
      appended.wait();
      ::close(unblock);
    }
    EXPECT_EQ(appended.get(), 0);
    reader.join();
    EXPECT_EQ(received.get_future().get(), kHeader + kTable + kRow + kTrailer);
  }
}

// An existing file the user may write but not read is continued, not given
// a second header; the end of a document cut short cannot be read there, so
// nothing ends it.
TEST(AppendTest, WriteOnlyFileGetsNoSecondHeader) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.File("log.htm");
  const std::string cut = kHeader + kTable + "<TR ALIGN=\"CENTER\"><TD BG";
  testsupport::WriteFile(path, cut);
  EXPECT_EQ(testsupport::WithWriteOnlyFile(path, AppendOneRow), 0);
  EXPECT_EQ(ReadFile(path), cut + kTable + kRow + kTrailer);
}

// Continues `path` twice with one log: the second Append comes while the
// first stream still holds its descriptor, as a log's stream does after
// Close until the next Open. 0 when every call succeeded.
int AppendTwice(const std::string& path) {
  HtmlLog log;
  for (int i = 0; i < 2; ++i) {
    if (!log.Open(path.c_str(), false, OpenMode::Append)) return 1 + i;
    if (!log.BeginTable(1, nullptr, 1, 100, TableAlign::Center)) return 3;
    if (!log.WriteRow({"more"})) return 4;
  }
  return log.Close() ? 0 : 5;
}

// At the descriptor limit, with the last free descriptor taken by the log's
// own stream: deciding on the header of the next Append needs none.
TEST(AppendTest, AtTheDescriptorLimitTheFileIsContinued) {
  testsupport::TempDir dir;
  const std::string path = dir.File("log.htm");
  testsupport::WriteFile(path, kHeader);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Once through the same calls first, so that nothing the process loads
    // or checks lazily (a sanitizer's type checks, say) needs a descriptor
    // later.
    if (AppendTwice(dir.File("warm.htm")) != 0) _exit(12);
    const rlimit few{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(10);
    int last = -1;
    while (true) {
      const int fd = ::dup(0);
      if (fd < 0) break;
      last = fd;
    }
    if (last < 0) _exit(11);
    ::close(last);  // exactly one descriptor is free
    _exit(AppendTwice(path));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path),
            kHeader + kTable + kRow + kTrailer + kTable + kRow + kTrailer);
}

}  // namespace
