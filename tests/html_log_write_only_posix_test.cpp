// Both modes open the file for writing only: a FIFO whose reader leaves
// breaks, so the next write fails instead of blocking forever, and a file
// the user may write but not read is overwritten. POSIX only: FIFOs,
// signals and users.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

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

// How the child that writes to the FIFO ends.
enum WriterExit {
  kRefused = 0,  // a row came back false, for the broken pipe
  kOpenFailed = 2,
  kNeverRefused = 3,
  kOtherError = 4,  // a row came back false for another cause
};

std::string Row(const char* colour) {
  return std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"") + colour +
         "\">row \n";
}

// What the FIFO's nonblocking `reader` gets until it holds `count` bytes,
// the writer closes its end or ten seconds pass without a byte. Until a
// writer has opened the FIFO, poll waits rather than report its end.
std::string ReadAtLeast(int reader, std::size_t count) {
  std::string received;
  char chunk[256];
  pollfd ready{reader, POLLIN, 0};
  while (received.size() < count && ::poll(&ready, 1, 10000) > 0) {
    const ssize_t got = ::read(reader, chunk, sizeof chunk);
    if (got == 0 || (got < 0 && errno != EAGAIN)) break;
    if (got > 0) received.append(chunk, std::size_t(got));
  }
  return received;
}

// Runs in the forked child only: writes flushed rows until one is refused.
// A writer that blocks is ended by the alarm, which the parent sees.
[[noreturn]] void WriteUntilRefused(const std::string& fifo, OpenMode mode) {
  // As a server does: a write to a broken pipe then fails with EPIPE
  // instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);
  ::alarm(10);
  HtmlLog log;
  log.SetAutoFlush(true);
  if (!log.Open(fifo.c_str(), false, mode) ||
      !log.BeginTable(1, nullptr, 1, 100, TableAlign::Center)) {
    _exit(kOpenFailed);
  }
  // Far more than the pipe holds, so that a writer the broken pipe does not
  // stop blocks once the pipe is full.
  for (int row = 0; row < 100000; ++row) {
    if (!log.WriteRow({"row"})) {
      _exit(log.Error() == std::errc::broken_pipe ? kRefused : kOtherError);
    }
  }
  _exit(kNeverRefused);
}

// A reader takes the header, the table and a few rows, then leaves while
// the log goes on writing: the next row (each is flushed) meets the broken
// pipe and WriteRow returns false within the child's bound, and Error says
// the pipe broke.
TEST(WriteOnlyTest, FifoWhoseReaderLeavesRefusesTheNextRow) {
  for (OpenMode mode : {OpenMode::Overwrite, OpenMode::Append}) {
    SCOPED_TRACE(mode == OpenMode::Overwrite ? "Overwrite" : "Append");
    testsupport::TempDir dir;
    const std::string fifo = dir.File("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the writer, without waiting for one, so that the
    // writer's Open finds its reader at once.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(reader);
      WriteUntilRefused(fifo, mode);
    }
    const std::string firstRows =
        kHeader + kTable + Row("#FFFFFF") + Row("#F0F0F0");
    const std::string received = ReadAtLeast(reader, firstRows.size());
    ::close(reader);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "the writer was ended by signal " << WTERMSIG(status)
        << (WTERMSIG(status) == SIGALRM ? ": it blocked on the full pipe" : "");
    EXPECT_EQ(WEXITSTATUS(status), kRefused);
    EXPECT_EQ(received.substr(0, firstRows.size()), firstRows);
  }
}

// Overwrites `path` with a table and one row; 0 when every call succeeded.
int OverwriteWithOneRow(const std::string& path) {
  HtmlLog log;
  if (!log.Open(path.c_str(), false, OpenMode::Overwrite)) return 1;
  if (!log.BeginTable(1, nullptr, 1, 100, TableAlign::Center)) return 2;
  if (!log.WriteRow({"new"})) return 3;
  return log.Close() ? 0 : 4;
}

// An existing file the user may write but not read is overwritten. Root
// reads every file, so as root the log runs in a child that has given up
// root for nobody.
TEST(WriteOnlyTest, FileTheUserMayNotReadIsOverwritten) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.File("log.htm");
  testsupport::WriteFile(path, "an older document");
  EXPECT_EQ(testsupport::WithWriteOnlyFile(path, OverwriteWithOneRow), 0);
  EXPECT_EQ(ReadFile(path),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">new \n" +
                kTrailer);
}

}  // namespace
