// Flush and auto-flush: what a reader of the file sees while the log is open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/log_test.h"

using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

class FlushTest : public testsupport::LogTest {
 protected:
  void BeginTable() { BeginTable(*log); }
  static void BeginTable(tablelog::HtmlLog& log) {
    ASSERT_TRUE(log.BeginTable(2, "T", 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.SetColumnText(0, "a"));
    ASSERT_TRUE(log.SetColumnText(1, "b"));
  }
  // See IntervalFlushesOnlyOnceItHasPassed.
  bool RowsWaitForTheInterval(std::chrono::milliseconds interval);
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(FlushTest);

const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">T</FONT></CAPTION>\n";
const std::string kHeaderRow =
    "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">a<TH BGCOLOR=\"#FFFFFF\">b "
    "\n";
const std::string kOddRow =
    "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a<TD BGCOLOR=\"#F0F0F0\">b "
    "\n";
const std::string kEvenRow =
    "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a<TD BGCOLOR=\"#FFFFFF\">b "
    "\n";
// A spanning row shows only the first column's text, and no line feed follows it.
const std::string kSpanRow =
    "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" BGCOLOR=\"#80FF80\">a";

TEST_P(FlushTest, RowsStayBufferedUntilFlushed) {
  ASSERT_TRUE(Open());
  BeginTable();
  ASSERT_TRUE(log->WriteRow(nullptr, RowKind::Header));
  // Even the document header is still in the buffer, as these few bytes do not fill it.
  EXPECT_EQ(ReadFile(path), "") << "buffering is the default";
  EXPECT_TRUE(log->Flush());
  EXPECT_EQ(ReadFile(path), kHeader + kTable + kHeaderRow);
  ASSERT_TRUE(log->WriteRow());
  // The second row was accepted but must stay invisible until the next Flush.
  EXPECT_EQ(ReadFile(path), kHeader + kTable + kHeaderRow);
  EXPECT_TRUE(log->Flush());
  EXPECT_TRUE(log->Flush()) << "nothing left to flush is still a success";
  EXPECT_EQ(ReadFile(path), kHeader + kTable + kHeaderRow + kOddRow);
  EXPECT_EQ(Document(), kHeader + kTable + kHeaderRow + kOddRow + kTrailer);
}

// The setting is made before Open: it belongs to the object, not the document.
TEST_P(FlushTest, AutoFlushMakesEveryCompleteRowVisible) {
  log->SetAutoFlush(true);
  ASSERT_TRUE(Open());
  BeginTable();
  // Open and BeginTable do not flush by themselves; the first row's flush carries their bytes
  // along.
  EXPECT_EQ(ReadFile(path), "") << "only rows are flushed";
  struct Step {
    RowKind kind;
    std::string visible;
  };
  // Each expected text is the whole file so far, so a row that arrives late or twice fails its own
  // step.
  const Step steps[] = {
      {RowKind::Header, kHeader + kTable + kHeaderRow},
      {RowKind::Data, kHeader + kTable + kHeaderRow + kOddRow},
      {RowKind::Span, kHeader + kTable + kHeaderRow + kOddRow + kSpanRow},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.kind));
    EXPECT_TRUE(log->WriteRow(nullptr, step.kind));
    EXPECT_EQ(ReadFile(path), step.visible);
  }
  log->SetAutoFlush(false);
  ASSERT_TRUE(log->WriteRow());
  // With auto-flush off again, the new row stays in the buffer and the file keeps its last flushed
  // content.
  EXPECT_EQ(ReadFile(path), steps[2].visible);
}

// Writes rows into a log that flushes every `interval` and checks that a
// row stays buffered until the interval has passed since the document was
// started, since an explicit flush, and since a timed one, and that the
// row that finds it passed flushes. Each check of a row that stays buffered
// is made only where the calls since then took less than the interval;
// returns whether every check was made.
bool FlushTest::RowsWaitForTheInterval(std::chrono::milliseconds interval) {
  using Clock = std::chrono::steady_clock;
  bool checked = true;
  // Whether the file still holds `visible` after the calls since `start`.
  const auto staysBuffered = [&](Clock::time_point start,
                                 const std::string& visible,
                                 const char* since) {
    if (Clock::now() - start >= interval) {
      checked = false;
      return;
    }
    EXPECT_EQ(ReadFile(path), visible) << "flushed too soon after " << since;
  };
  // Some sleeps end a little before their time point (seen under Wine):
  // this one ends only once the clock is past it.
  const auto sleepPast = [](Clock::time_point when) {
    std::this_thread::sleep_until(when);
    while (Clock::now() <= when) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
  options.threadSafe = ThreadSafe();
  options.flushInterval = interval;
  tablelog::HtmlLog timed;
  const Clock::time_point opening = Clock::now();
  EXPECT_TRUE(timed.Open(path.c_str(), options));
  const Clock::time_point opened = Clock::now();
  BeginTable(timed);
  EXPECT_TRUE(timed.WriteRow(nullptr, RowKind::Header));
  staysBuffered(opening, "", "the start");

  sleepPast(opened + interval);
  const Clock::time_point flushing = Clock::now();
  EXPECT_TRUE(timed.Flush());
  const Clock::time_point flushed = Clock::now();
  const std::string start = kHeader + kTable + kHeaderRow;
  EXPECT_TRUE(timed.WriteRow());
  staysBuffered(flushing, start, "an explicit flush");

  sleepPast(flushed + interval);
  const Clock::time_point writing = Clock::now();
  EXPECT_TRUE(timed.WriteRow());
  EXPECT_EQ(ReadFile(path), start + kOddRow + kEvenRow) << "not flushed";
  EXPECT_TRUE(timed.WriteRow());
  staysBuffered(writing, start + kOddRow + kEvenRow, "a timed flush");
  EXPECT_TRUE(timed.Close());
  return checked;
}

// A flush interval flushes a row only once the interval has passed since
// the last flush, explicit or timed. The interval is long beside the calls
// that a check spans; on a machine too busy for it, a longer one is tried.
TEST_P(FlushTest, IntervalFlushesOnlyOnceItHasPassed) {
  for (const std::chrono::milliseconds interval :
       {std::chrono::milliseconds(100), std::chrono::milliseconds(1000)}) {
    if (RowsWaitForTheInterval(interval) || HasFailure()) return;
  }
  GTEST_SKIP() << "the calls between two checks outlasted every interval";
}

TEST_P(FlushTest, FailsWithoutAnOpenLogAndFile) {
  EXPECT_FALSE(log->Flush()) << "never opened";
  ASSERT_TRUE(Open());
  log->Close();
  EXPECT_FALSE(log->Flush()) << "closed, though its file is still open";
  // The folder is missing, so this Open fails and leaves nothing to flush.
  EXPECT_FALSE(log->Open(dir.File("missing/log.htm").c_str(), ThreadSafe(),
                         tablelog::OpenMode::Overwrite));
  EXPECT_FALSE(log->Flush()) << "open without a file";
}

}  // namespace
