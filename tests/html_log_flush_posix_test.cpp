// Flushed rows survive a crash, and a flush that fails is reported. POSIX
// only: the crash is a forked child that aborts, the failing file /dev/full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::ReadFile;

namespace {

std::string Row(int number) {
  const char* colour = number % 2 != 0 ? "#F0F0F0" : "#FFFFFF";
  return std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"") + colour + "\">" +
         std::to_string(number) + " \n";
}

std::string Rows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += Row(i);
  return rows;
}

// How the child uses the log before it aborts.
struct CrashCase {
  const char* name;
  bool autoFlush;
  int rowsBeforeFlush;  // then one explicit Flush
  int rowsAfterFlush;   // then abort
  std::string survives;
};

void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.name; }

// Runs in the forked child only: no test macros, a failure is an exit code.
[[noreturn]] void WriteRowsAndAbort(const std::string& path, bool threadSafe,
                                    const CrashCase& crash) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  static tablelog::HtmlLog log;  // never destroyed: the process dies
  log.SetAutoFlush(crash.autoFlush);
  if (!log.Open(path.c_str(), threadSafe, tablelog::OpenMode::Overwrite) ||
      !log.BeginTable(1, nullptr, 1, 100, TableAlign::Center)) {
    _exit(2);
  }
  int row = 0;
  for (int i = 0; i < crash.rowsBeforeFlush; ++i, ++row) {
    log.SetColumnText(0, std::to_string(row).c_str());
    if (!log.WriteRow()) _exit(3);
  }
  if (!log.Flush()) _exit(4);
  for (int i = 0; i < crash.rowsAfterFlush; ++i, ++row) {
    log.SetColumnText(0, std::to_string(row).c_str());
    if (!log.WriteRow()) _exit(5);
  }
  std::abort();
}

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, FlushedRowsSurviveAnAbort) {
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    testsupport::TempDir dir;
    const std::string path = dir.File("log.htm");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) WriteRowsAndAbort(path, threadSafe, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(ReadFile(path), GetParam().survives);
  }
}

// Rows written after the last flush are lost with the buffer; the row count
// keeps the stream's buffer far from full.
INSTANTIATE_TEST_SUITE_P(
    Flush, CrashTest,
    ::testing::Values(
        CrashCase{"ExplicitFlush", false, 3, 2, kHeader + kTable + Rows(3)},
        CrashCase{"NothingYet", false, 0, 4, kHeader + kTable},
        CrashCase{"AutoFlush", true, 0, 5, kHeader + kTable + Rows(5)}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs in the forked child only. Writes a row, then one from a second
// thread (on a thread-safe log the gate opens for the rows after it),
// sleeps past the flush interval, writes the last row and aborts.
[[noreturn]] void WriteRowsOnTimeAndAbort(const std::string& path,
                                          bool threadSafe) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  static tablelog::HtmlLog log;  // never destroyed: the process dies
  tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
  options.threadSafe = threadSafe;
  options.flushInterval = std::chrono::milliseconds(50);
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(1, nullptr, 1, 100, TableAlign::Center) ||
      !log.WriteRow({"0"})) {
    _exit(2);
  }
  bool written = false;
  std::thread second([&] { written = log.WriteRow({"1"}); });
  second.join();
  if (!written) _exit(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  if (!log.WriteRow({"2"})) _exit(4);
  std::abort();
}

// The row that finds the last flush older than the interval flushes the
// document: it and every row before it survive the crash, also where it
// passes the gate.
TEST(FlushInterval, ARowAfterTheIntervalFlushesTheRowsBefore) {
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    testsupport::TempDir dir;
    const std::string path = dir.File("log.htm");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) WriteRowsOnTimeAndAbort(path, threadSafe);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(ReadFile(path), kHeader + kTable + Rows(3));
  }
}

// /dev/full takes buffered bytes and refuses them when they are flushed;
// from then on the log reports every flush and row as failed, and why.
TEST(FlushFailure, IsReportedByFlushAndByAutoFlushedRows) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "this test needs /dev/full";
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    tablelog::HtmlLog log;
    ASSERT_TRUE(
        log.Open("/dev/full", threadSafe, tablelog::OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    EXPECT_TRUE(log.WriteRow()) << "buffered, not yet refused";
    EXPECT_FALSE(log.Error());
    EXPECT_FALSE(log.Flush());
    EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
    EXPECT_FALSE(log.Flush()) << "the lost bytes stay lost";
    log.SetAutoFlush(true);
    EXPECT_FALSE(log.WriteRow());
    EXPECT_FALSE(log.WriteRow(nullptr, RowKind::Span));
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
  }
}

// Rows that only Close pushes out: Close reports the full device, the log
// is closed all the same, and the next Open that succeeds clears the cause.
TEST(FlushFailure, IsReportedByClose) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "this test needs /dev/full";
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    tablelog::HtmlLog log;
    ASSERT_TRUE(
        log.Open("/dev/full", threadSafe, tablelog::OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow());
    EXPECT_FALSE(log.Close());
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
    testsupport::TempDir dir;
    ASSERT_TRUE(log.Open(dir.File("log.htm").c_str(), threadSafe,
                         tablelog::OpenMode::Overwrite));
    EXPECT_FALSE(log.Error());
  }
}

// Rows refused by a full device note their cause under the log's lock, so
// that another thread may ask for it meanwhile; ThreadSanitizer sees a
// cause read or written without the lock. The stream buffers the header,
// so the rows are the first to fail.
TEST(FlushFailure, CauseIsReadWhileRowsFail) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr) << "this test needs /dev/full";
  tablelog::HtmlLog log;
  tablelog::OpenOptions options;
  options.threadSafe = true;
  ASSERT_TRUE(log.OpenStream(full, options));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  std::atomic<bool> writing{true};
  std::atomic<int> refused{0};
  std::atomic<int> otherCauses{0};
  std::thread asker([&] {
    while (writing) {
      const std::error_code cause = log.Error();
      if (cause && cause != std::errc::no_space_on_device) ++otherCauses;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!log.WriteRow({"row"})) ++refused;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  writing = false;
  asker.join();
  EXPECT_GT(refused, 0);
  EXPECT_EQ(otherCauses, 0);
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
  EXPECT_FALSE(log.Close());
  std::fclose(full);
}

}  // namespace
