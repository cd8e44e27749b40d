// Close releases the file's descriptor: logs that are opened and closed and
// kept alive hold none; and a forked child's Close leaves the parent's
// document alone. POSIX only: the logs run in child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;

namespace {

constexpr int kFreeDescriptors = 8;
constexpr int kLogs = 50;

// Lowers the descriptor limit so that exactly kFreeDescriptors are left:
// the limit is one above the highest of the lowest free ones.
bool LeaveFewDescriptors() {
  int highest = -1;
  std::vector<int> probes;
  for (int i = 0; i < kFreeDescriptors; ++i) {
    const int probe = ::open("/dev/null", O_RDONLY);
    if (probe < 0) return false;
    probes.push_back(probe);
    if (probe > highest) highest = probe;
  }
  for (int probe : probes) ::close(probe);
  const rlimit limit{rlim_t(highest + 1), rlim_t(highest + 1)};
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Runs in the forked child only: the exit status is the first log that
// failed, 0 when all did their work.
[[noreturn]] void OpenAndCloseManyLogs(const testsupport::TempDir& dir,
                                       bool threadSafe) {
  if (!LeaveFewDescriptors()) _exit(kLogs + 1);
  std::vector<HtmlLog> logs;
  for (int i = 0; i < kLogs; ++i) {
    HtmlLog& log = logs.emplace_back();
    const std::string path = dir.File("report" + std::to_string(i) + ".htm");
    if (!log.Open(path.c_str(), threadSafe, OpenMode::Overwrite) ||
        !log.BeginTable(1, nullptr, 1, 100, TableAlign::Center) ||
        !log.WriteRow({"done"}) || !log.Close()) {
      _exit(i + 1);
    }
  }
  _exit(0);
}

TEST(CloseDescriptors, ClosedLogsKeptAliveHoldNone) {
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    testsupport::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) OpenAndCloseManyLogs(dir, threadSafe);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "log " << WEXITSTATUS(status) - 1 << " of " << kLogs
        << " failed with " << kFreeDescriptors << " descriptors free";
  }
}

// How often a piece occurs in a text.
int Occurrences(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Runs in the forked child only: Close, then the destruction of the log,
// within a few seconds, and exits 0 when Close wrote nothing and said why.
[[noreturn]] void CloseInChild(HtmlLog& log) {
  ::alarm(30);  // a Close that hangs ends the child with SIGALRM
  const bool closed = log.Close();
  const bool refused =
      !closed && log.Error() == std::errc::operation_not_permitted;
  log.~HtmlLog();  // nothing more to end, and nothing to wait for
  _exit(refused ? 0 : 1);
}

// A child forked while the log is open, by a program whose threads are
// writing rows or with rows waiting in the block, neither hangs in Close nor
// writes the trailer, or anything else, into the parent's document.
TEST(CloseInChild, LeavesTheParentsDocumentAlone) {
  struct Case {
    const char* name;
    bool threadSafe;
    int writers;
  };
  for (const Case& c : {Case{"rows waiting in the block", false, 0},
                        Case{"two threads writing", true, 2}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = dir.File("parent.htm");
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), c.threadSafe, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Left));
    ASSERT_TRUE(log.WriteRow({"before", 0}));
    std::atomic<bool> stop{false};
    std::atomic<long> rows{1};
    std::vector<std::thread> writers;
    for (int i = 0; i < c.writers; ++i) {
      writers.emplace_back([&] {
        while (!stop) {
          if (log.WriteRow({"writer", 1})) ++rows;
        }
      });
    }
    for (int fork = 0; fork < (c.writers != 0 ? 20 : 1); ++fork) {
      const pid_t child = ::fork();
      ASSERT_NE(child, -1);
      if (child == 0) CloseInChild(log);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status))
          << "the child ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0) << "Close did not refuse";
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();
    ASSERT_TRUE(log.Close());
    const std::string document = testsupport::ReadFile(path);
    EXPECT_EQ(Occurrences(document, "</HTML>"), 1);
    EXPECT_EQ(document.rfind("</HTML>"), document.size() - 8)
        << "the trailer ends the document";
    EXPECT_EQ(Occurrences(document, "<TR"), rows.load())
        << "every row once, and no other";
  }
}

}  // namespace
