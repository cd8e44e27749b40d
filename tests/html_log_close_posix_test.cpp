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
#include <iterator>
#include <string>
#include <string_view>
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

// A document of one table and one row, as a child writes it of its own.
bool WriteOwnDocument(HtmlLog& log, const std::string& path) {
  return log.Open(path.c_str(), false, OpenMode::Overwrite) &&
         log.BeginTable(1, "own", 1, 100, TableAlign::Left) &&
         log.WriteRow({"own"}) && log.Close();
}

// Runs in the forked child only, within a few seconds (a call that hangs
// ends the child with SIGALRM): every call on the parent's document is
// refused with operation_not_permitted, without taking its lock or writing
// a byte, and the log then opens a document of the child's own at
// `ownPath`. Exits with the number of the first step that failed, 0 when
// none did.
[[noreturn]] void UseInChild(HtmlLog& log, const std::string& ownPath) {
  ::alarm(30);
  const auto refused = [&](bool result) {
    return !result && log.Error() == std::errc::operation_not_permitted;
  };
  const std::string_view texts[] = {"child", "texts"};
  const tablelog::CellValue cells[] = {"child", 2};
  log.HighlightNextRow(0xFF0000);
  log.SetAutoFlush(true);
  // A braced list is evaluated in order.
  const bool steps[] = {
      refused(log.WriteRow({"child", 1})),
      refused(log.WriteRow(texts, 2)),
      refused(log.WriteRow(cells, 2)),
      refused(log.SetColumnText(0, "child")),
      refused(log.WriteRow()),
      refused(log.Flush()),
      refused(log.BeginTable(1, "child", 1, 100, TableAlign::Left)),
      log.FileName().empty(),
      refused(log.Close()),
      WriteOwnDocument(log, ownPath),
  };
  int step = 0;
  while (step < int(std::size(steps)) && steps[step]) ++step;
  log.~HtmlLog();  // nothing more to end, and nothing to wait for
  _exit(step == int(std::size(steps)) ? 0 : step + 1);
}

// A child forked while the log is open, by a program whose threads are
// writing rows or with rows waiting in the block, neither hangs nor writes
// anything into the parent's document: not the rows the block holds, nor
// rows of its own, nor the trailer. Its log can still open a document of
// its own.
TEST(ForkedChild, LeavesTheParentsDocumentAlone) {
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
      if (child == 0) UseInChild(log, dir.File("child.htm"));
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status))
          << "the child ended by signal " << WTERMSIG(status);
      ASSERT_EQ(WEXITSTATUS(status), 0) << "step of the child that failed";
    }
    HtmlLog own;
    ASSERT_TRUE(WriteOwnDocument(own, dir.File("own.htm")));
    EXPECT_EQ(testsupport::ReadFile(dir.File("child.htm")),
              testsupport::ReadFile(dir.File("own.htm")));
    stop = true;
    for (std::thread& writer : writers) writer.join();
    ASSERT_TRUE(log.Close());
    const std::string document = testsupport::ReadFile(path);
    EXPECT_EQ(Occurrences(document, "</HTML>"), 1);
    EXPECT_EQ(document.rfind("</HTML>"), document.size() - 8)
        << "the trailer ends the document";
    EXPECT_EQ(Occurrences(document, "<TR"), rows.load())
        << "every row once, and no other";
    EXPECT_EQ(Occurrences(document, "before"), 1);
    EXPECT_EQ(Occurrences(document, "child"), 0);
  }
}

}  // namespace
