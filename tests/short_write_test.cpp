// Every write the log makes, made to come up short for real: the log writes
// through an unbuffered stream whose writes stop being accepted after a
// chosen number of bytes, and the tests check what the log reports and in
// what state it is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failing_stream.h"
#include "support/log_test.h"
#include "support/log_twin.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::LogCall;
using testsupport::ReadFile;

namespace {

const std::string kDoctype =
    "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n";
const std::string kSecondLine = kHeader.substr(kDoctype.size());
const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
const std::string kCaption =
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">caption</FONT></CAPTION>\n";
const std::string kSeparator = "</TABLE><br>\n";
const std::string kOpening = "<TR ALIGN=\"CENTER\">";
const std::string kEven = "#FFFFFF";
const std::string kOdd = "#F0F0F0";

std::string Cell(const std::string& background, const std::string& text,
                 const char* tag = "TD") {
  return std::string("<") + tag + " BGCOLOR=\"" + background + "\">" + text;
}

std::string FontCell(const std::string& background, const std::string& text) {
  return "<TD  BGCOLOR=\"" + background +
         "\"><FONT SIZE=\"3\" COLOR=\"#000000\">" + text + "</FONT>";
}

// A row of the columns a, b, c.
std::string Row(const std::string& background) {
  return kOpening + Cell(background, "a") + Cell(background, "b") +
         Cell(background, "c") + " \n";
}

class ShortWriteTest : public testsupport::LogTest {
 protected:
  void SetUp() override {
    log->SetStreamOpener(&testsupport::OpenBudgetedStream, &budget);
  }

  // The stream accepts `bytes` more bytes, then refuses every write.
  void Allow(long bytes) { budget.remaining = bytes; }
  void AllowAll() { budget.remaining = -1; }
  // The stream is unbuffered, so the file shows every accepted byte at once.
  std::string Written() const { return ReadFile(path); }

  // Opens the log with a table of three columns a, b, c and its caption.
  void BeginTable() {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(3, "caption", 1, 100, TableAlign::Center));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(log->SetColumnText(i, std::string(1, char('a' + i)).c_str()));
    }
  }

  testsupport::WriteBudget budget;
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(ShortWriteTest);

// The header: Open reports false and the log stays open with what was
// written, so tables and rows follow it once the stream accepts them again.
TEST_P(ShortWriteTest, DoctypeLine) {
  for (std::size_t allowed :
       {std::size_t(0), std::size_t(20), kDoctype.size() - 1}) {
    SCOPED_TRACE(allowed);
    Allow(long(allowed));
    EXPECT_FALSE(Open());
    EXPECT_EQ(Written(), kDoctype.substr(0, allowed));
    AllowAll();
    EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center))
        << "the log is open";
    log->Close();
    EXPECT_EQ(Written(), kDoctype.substr(0, allowed) + kTable + kTrailer);
  }
}

TEST_P(ShortWriteTest, SecondHeaderLine) {
  for (std::size_t allowed :
       {std::size_t(0), std::size_t(30), kSecondLine.size() - 1}) {
    SCOPED_TRACE(allowed);
    Allow(long(kDoctype.size() + allowed));
    EXPECT_FALSE(Open());
    EXPECT_EQ(Written(), kDoctype + kSecondLine.substr(0, allowed));
    AllowAll();
    EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    log->Close();
    EXPECT_EQ(Written(),
              kDoctype + kSecondLine.substr(0, allowed) + kTable + kTrailer);
  }
}

// A failed separator leaves no table: columns are gone, rows are bare, and
// the next table follows without another separator.
TEST_P(ShortWriteTest, Separator) {
  for (std::size_t allowed : {std::size_t(0), kSeparator.size() - 1}) {
    SCOPED_TRACE(allowed);
    BeginTable();
    Allow(long(allowed));
    EXPECT_FALSE(log->BeginTable(3, "caption", 1, 100, TableAlign::Center));
    AllowAll();
    EXPECT_FALSE(log->SetColumnText(0, "a")) << "there is no table";
    EXPECT_FALSE(log->WriteRow(nullptr, RowKind::Span));
    EXPECT_TRUE(log->WriteRow());
    EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    EXPECT_EQ(Document(), kHeader + kTable + kCaption +
                              kSeparator.substr(0, allowed) + kOpening + " \n" +
                              kTable + kTrailer);
    log.emplace();
    SetUp();
  }
}

// A failed table line or caption leaves the new table current.
TEST_P(ShortWriteTest, TableLineAndCaption) {
  struct Case {
    bool afterTable;      // a separator comes first
    std::size_t allowed;  // of the separator, table line and caption
  };
  const std::size_t line = kTable.size();
  const std::size_t separator = kSeparator.size();
  for (const Case& c :
       {Case{false, 0}, Case{false, line - 1}, Case{false, line},
        Case{false, line + 10}, Case{false, line + kCaption.size() - 1},
        Case{true, separator}, Case{true, separator + line}}) {
    SCOPED_TRACE(testing::Message() << c.afterTable << " " << c.allowed);
    ASSERT_TRUE(Open());
    if (c.afterTable) {
      ASSERT_TRUE(log->BeginTable(0, nullptr, 1, 100, TableAlign::Center));
    }
    Allow(long(c.allowed));
    EXPECT_FALSE(log->BeginTable(3, "caption", 1, 100, TableAlign::Center));
    AllowAll();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(log->SetColumnText(i, std::string(1, char('a' + i)).c_str()))
          << "the table is current";
    }
    EXPECT_TRUE(log->WriteRow());
    EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    const std::string before = c.afterTable ? kTable + kSeparator : "";
    EXPECT_EQ(Document(),
              kHeader + before +
                  (kTable + kCaption)
                      .substr(0, c.allowed - (c.afterTable ? separator : 0)) +
                  Row(kEven) + kSeparator + kTable + kTrailer);
    log.emplace();
    SetUp();
  }
}

// A row that breaks anywhere keeps the bytes it wrote, the row count and a
// pending highlight: the retry writes the whole row after the broken one in
// the colour the broken one had, and the row after it alternates.
TEST_P(ShortWriteTest, EveryPointOfARow) {
  const std::string second = Row(kOdd);
  std::vector<std::size_t> points;
  for (std::size_t at = 0; at < second.size(); ++at) points.push_back(at);
  for (bool highlighted : {false, true}) {
    for (std::size_t allowed : points) {
      SCOPED_TRACE(testing::Message() << highlighted << " " << allowed);
      BeginTable();
      ASSERT_TRUE(log->WriteRow());
      if (highlighted) log->HighlightNextRow(0x123456);
      Allow(long(allowed));
      EXPECT_FALSE(log->WriteRow());
      AllowAll();
      EXPECT_TRUE(log->WriteRow());
      EXPECT_TRUE(log->WriteRow());
      const std::string broken = highlighted ? Row("#123456") : second;
      EXPECT_EQ(Document(), kHeader + kTable + kCaption + Row(kEven) +
                                broken.substr(0, allowed) + broken +
                                Row(kEven) + kTrailer);
      log.emplace();
      SetUp();
    }
  }
}

TEST_P(ShortWriteTest, EveryPointOfAFontRow) {
  const CellFont font(0x000000, 3);
  const std::string row = kOpening + FontCell(kEven, "a") +
                          FontCell(kEven, "b") + FontCell(kEven, "c") + " \n";
  for (std::size_t allowed = 0; allowed < row.size(); ++allowed) {
    SCOPED_TRACE(allowed);
    BeginTable();
    Allow(long(allowed));
    EXPECT_FALSE(log->WriteRow(&font));
    AllowAll();
    EXPECT_TRUE(log->WriteRow(&font));
    EXPECT_EQ(Document(), kHeader + kTable + kCaption + row.substr(0, allowed) +
                              row + kTrailer);
    log.emplace();
    SetUp();
  }
}

// A spanning row has no line end; its cell is its last write. It keeps the
// highlight whether it breaks or not.
TEST_P(ShortWriteTest, EveryPointOfASpanningRow) {
  const std::string span =
      kOpening + "<TD  COLSPAN=\"3\" BGCOLOR=\"#ABCDEF\">a";
  for (std::size_t allowed = 0; allowed < span.size(); ++allowed) {
    SCOPED_TRACE(allowed);
    BeginTable();
    log->HighlightNextRow(0xABCDEF);
    Allow(long(allowed));
    EXPECT_FALSE(log->WriteRow(nullptr, RowKind::Span));
    AllowAll();
    EXPECT_TRUE(log->WriteRow(nullptr, RowKind::Span));
    EXPECT_TRUE(log->WriteRow());
    EXPECT_EQ(Document(), kHeader + kTable + kCaption +
                              span.substr(0, allowed) + span + Row("#ABCDEF") +
                              kTrailer);
    log.emplace();
    SetUp();
  }
}

// The trailer's failure is ignored: the log is closed all the same, and the
// next document starts afresh.
TEST_P(ShortWriteTest, Trailer) {
  for (std::size_t allowed :
       {std::size_t(0), std::size_t(1), kTrailer.size() - 1}) {
    SCOPED_TRACE(allowed);
    BeginTable();
    Allow(long(allowed));
    log->Close();
    AllowAll();
    EXPECT_FALSE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center))
        << "the log is closed";
    EXPECT_EQ(Written(),
              kHeader + kTable + kCaption + kTrailer.substr(0, allowed));
    ASSERT_TRUE(Open());
    EXPECT_EQ(Document(), kHeader + kTrailer);
    log.emplace();
    SetUp();
  }
}

// A device that refuses every byte: each operation that writes reports false
// and nothing breaks.
TEST_P(ShortWriteTest, FullDevice) {
  log->SetStreamOpener(&testsupport::OpenFullDevice);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(log->BeginTable(2, "caption", 1, 100, TableAlign::Center));
  EXPECT_TRUE(log->SetColumnText(1, "the table is current"));
  EXPECT_FALSE(log->WriteRow());
  EXPECT_FALSE(log->WriteRow(nullptr, RowKind::Span));
  EXPECT_FALSE(log->BeginTable(2, "caption", 1, 100, TableAlign::Center));
  log->Close();
  EXPECT_FALSE(log->WriteRow());
  log.reset();
}

// The session the walks below break: two tables, captions, long texts,
// fonts, widths, every kind of row, a highlight, a reopen with Append.
std::vector<LogCall> Session(bool threadSafe) {
  const std::string longText(700, 'x');
  const CellFont font(0x00FF00, 2);
  return {
      LogCall::Open(0, threadSafe, OpenMode::Overwrite, "Session"),
      LogCall::BeginTable(2, "first"),
      LogCall::SetColumnText(0, "one"),
      LogCall::SetColumnText(1, longText),
      LogCall::WriteRow(RowKind::Header),
      LogCall::WriteRow(),
      LogCall::HighlightNextRow(0xFF0000),
      LogCall::SetColumnWidth(0, 40, false),
      LogCall::WriteRow(RowKind::Span, font),
      LogCall::WriteRow(RowKind::Data, font),
      LogCall::BeginTable(3, std::string(400, 'c'), 0, 50, TableAlign::Left),
      LogCall::SetColumnText(2, "three"),
      LogCall::WriteRow(RowKind::Span),
      LogCall::WriteRow(),
      LogCall::Open(0, threadSafe, OpenMode::Append),
      LogCall::BeginTable(1, std::nullopt),
      LogCall::WriteRow(),
      LogCall::Close(),
  };
}

long SessionBytes(const testsupport::TempDir& dir, bool threadSafe) {
  testsupport::LogTwin twin(dir.Path().string());
  for (const LogCall& call : Session(threadSafe)) twin.Apply(call);
  twin.Finish();
  return long(ReadFile(twin.FileName(0)).size());
}

// Walks the end of the stream over every byte of the session: whatever write
// it hits, each result and the file agree with the model of the log.
TEST_P(ShortWriteTest, WalkOverEveryByte) {
  const long total = SessionBytes(dir, ThreadSafe());
  ASSERT_GT(total, 2000);
  for (long allowed = 0; allowed <= total; ++allowed) {
    SCOPED_TRACE(allowed);
    testsupport::TempDir run;
    testsupport::LogTwin twin(run.Path().string());
    ASSERT_EQ(twin.Apply(LogCall::SetWriteBudget(allowed)), "");
    for (const LogCall& call : Session(ThreadSafe())) {
      ASSERT_EQ(twin.Apply(call), "");
    }
    ASSERT_EQ(twin.Finish(), "");
  }
}

// The same walk, but the stream takes bytes again after the call that broke,
// and that call is made once more.
TEST_P(ShortWriteTest, WalkOverEveryByteAndRetry) {
  const long total = SessionBytes(dir, ThreadSafe());
  int retried = 0;
  for (long allowed = 0; allowed < total; ++allowed) {
    SCOPED_TRACE(allowed);
    testsupport::TempDir run;
    testsupport::LogTwin twin(run.Path().string());
    ASSERT_EQ(twin.Apply(LogCall::SetWriteBudget(allowed)), "");
    for (const LogCall& call : Session(ThreadSafe())) {
      ASSERT_EQ(twin.Apply(call), "");
      if (twin.LastResult() == 0 && twin.WriteBudgetLeft() == 0) {
        ASSERT_EQ(twin.Apply(LogCall::SetWriteBudget(-1)), "");
        ASSERT_EQ(twin.Apply(call), "");
        ++retried;
      }
    }
    ASSERT_EQ(twin.Finish(), "");
  }
  // Every byte but those of the last trailer, whose failure nobody is told
  // of, breaks a call that reports it: the call itself, or the next call
  // that writes, after a trailer.
  EXPECT_EQ(retried, total - long(kTrailer.size()));
}

}  // namespace
