// Flush and auto-flush: what a reader of the file sees while the log is open.
#include <gtest/gtest.h>

#include <string>

#include "support/log_test.h"

using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

// The fixture adds a captioned table whose column texts are set once and stay set, so each later
// WriteRow repeats the cells a and b. The tests read the file while the log is still open, which
// shows what has left the stream's buffer at that moment.
class FlushTest : public testsupport::LogTest {
 protected:
  void BeginTable() {
    ASSERT_TRUE(log->BeginTable(2, "T", 1, 100, TableAlign::Center));
    ASSERT_TRUE(log->SetColumnText(0, "a"));
    ASSERT_TRUE(log->SetColumnText(1, "b"));
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(FlushTest);

const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">T</FONT></CAPTION>\n";
const std::string kHeaderRow =
    "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">a<TH BGCOLOR=\"#FFFFFF\">b "
    "\n";
// The header row counts as row 0, so the first data row after it is row 1 and takes the odd
// background.
const std::string kOddRow =
    "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a<TD BGCOLOR=\"#F0F0F0\">b "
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
