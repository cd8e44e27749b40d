// A log moves with its document, its file, its lock and its settings: a
// moved log writes the bytes of one that never moved, and the log it was
// moved from is as a new one.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

static_assert(std::is_nothrow_move_constructible_v<HtmlLog>);
static_assert(std::is_nothrow_move_assignable_v<HtmlLog>);

class MoveTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(MoveTest);

// The first half of a document, which leaves a highlight pending, auto-flush
// on and column texts set, so that each must move along.
void Begin(HtmlLog& log, const std::string& path, bool threadSafe) {
  log.SetAutoFlush(true);
  ASSERT_TRUE(log.Open(path.c_str(), threadSafe, OpenMode::Overwrite));
  ASSERT_TRUE(log.BeginTable(2, "moves", 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({"before", "the move"}));
  ASSERT_TRUE(log.SetColumnText(0, "column"));
  ASSERT_TRUE(log.SetColumnText(1, "texts"));
  log.HighlightNextRow(0xFF0000);
}

// The second half; returns what the file held after its first row, which
// only auto-flush puts there.
std::string Finish(HtmlLog& log, const std::string& path) {
  EXPECT_TRUE(log.WriteRow());
  const std::string flushed = ReadFile(path);
  EXPECT_TRUE(log.WriteRow({"after", "the move"}));
  EXPECT_TRUE(log.Close());
  return flushed;
}

TEST_P(MoveTest, MovedLogWritesTheBytesOfOneNeverMoved) {
  const std::string still = dir.File("still.htm");
  const std::string moved = dir.File("moved.htm");
  const std::string other = dir.File("other.htm");
  std::string stillFlushed;
  {
    HtmlLog log;
    Begin(log, still, ThreadSafe());
    stillFlushed = Finish(log, still);
  }

  HtmlLog first;
  Begin(first, moved, ThreadSafe());
  std::vector<HtmlLog> logs;
  logs.push_back(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  HtmlLog last;
  ASSERT_TRUE(last.Open(other.c_str(), ThreadSafe(), OpenMode::Overwrite));
  last = std::move(logs.back());
  EXPECT_EQ(ReadFile(other), kHeader + kTrailer)
      << "the target's own document was ended";
  EXPECT_FALSE(logs.back().IsOpen());
  EXPECT_EQ(Finish(last, moved), stillFlushed);
  EXPECT_EQ(ReadFile(moved), ReadFile(still));

  // Closed and with the default settings: no highlight, no auto-flush.
  EXPECT_FALSE(first.Close());
  ASSERT_TRUE(first.Open(other.c_str(), ThreadSafe(), OpenMode::Overwrite));
  ASSERT_TRUE(first.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(first.WriteRow({"anew"}));
  EXPECT_EQ(ReadFile(other), "")
      << "without auto-flush all waits in the buffer";
  ASSERT_TRUE(first.Close());
  EXPECT_EQ(ReadFile(other),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">anew \n" +
                kTrailer);
}

}  // namespace
