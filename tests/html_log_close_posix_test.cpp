// Close releases the file's descriptor: logs that are opened and closed and
// kept alive hold none. POSIX only: the logs run in a child process with a
// low descriptor limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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

}  // namespace
