// Every write the log makes, made to fail for real: the file behind the
// log's stream stops accepting bytes after a chosen number, and the tests
// check what the log reports and what the file holds. Once bytes are lost,
// nothing more is written or reported written until the next Open, even
// when the file takes bytes again.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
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
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::LogCall;
using testsupport::ReadFile;

namespace {

const std::string kDoctype =
    "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n";
const std::string kSecondLine = kHeader.substr(kDoctype.size());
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
  void Renew() {
    log.emplace();
    SetUp();
  }

  // The file accepts `bytes` more bytes, then refuses every write.
  void Allow(long bytes) { budget.remaining = bytes; }
  void AllowAll() { budget.remaining = -1; }
  std::string Written() const { return ReadFile(path); }

  // Opens the log with a table of three columns a, b, c and its caption.
  void BeginTable() {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(3, "caption", 1, 100, TableAlign::Center));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(log->SetColumnText(i, std::string(1, char('a' + i)).c_str()));
    }
  }

  // After a loss, with the file taking bytes again: every call that writes
  // fails and writes nothing, Close included; the column texts still work.
  void ExpectNothingMoreIsWritten() {
    AllowAll();
    const std::string before = Written();
    EXPECT_FALSE(log->WriteRow());
    EXPECT_FALSE(log->WriteRow({"x"}));
    EXPECT_FALSE(log->Flush());
    EXPECT_FALSE(log->BeginTable(1, "late", 1, 100, TableAlign::Center));
    EXPECT_FALSE(log->Close());
    EXPECT_EQ(Written(), before);
  }

  testsupport::WriteBudget budget;
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(ShortWriteTest);

// Lines of the frame and of tables, broken at their first, a middle and
// their last byte: the call reports false, the file holds the document up to
// the byte that broke, and the next Open starts afresh.
TEST_P(ShortWriteTest, FrameAndTableLines) {
  struct Case {
    const char* name;
    int setup;           // 0 nothing, 1 Open, 2 Open and a table
    std::string prefix;  // what the call writes whole before the line
    std::string line;
    std::function<bool(HtmlLog&)> call;
  };
  const auto open = [this](HtmlLog&) { return Open(); };
  const auto table = [](HtmlLog& log) {
    return log.BeginTable(3, "caption", 1, 100, TableAlign::Center);
  };
  const auto close = [](HtmlLog& log) { return log.Close(); };
  const Case cases[] = {
      {"doctype", 0, "", kDoctype, open},
      {"second header line", 0, kDoctype, kSecondLine, open},
      {"table line", 1, "", kTable, table},
      {"caption", 1, kTable, kCaption, table},
      {"separator", 2, "", kSeparator, table},
      {"trailer", 2, "", kTrailer, close},
  };
  const std::string setupBytes[] = {"", kHeader, kHeader + kTable + kCaption};
  for (const Case& c : cases) {
    for (std::size_t allowed :
         {std::size_t(0), c.line.size() / 2, c.line.size() - 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << allowed);
      if (c.setup >= 1) {
        ASSERT_TRUE(Open());
      }
      if (c.setup == 2) {
        ASSERT_TRUE(table(*log));
      }
      Allow(long(c.prefix.size() + allowed));
      EXPECT_FALSE(c.call(*log));
      ExpectNothingMoreIsWritten();
      EXPECT_EQ(Written(),
                setupBytes[c.setup] + c.prefix + c.line.substr(0, allowed));
      ASSERT_TRUE(Open()) << "a new document starts afresh";
      EXPECT_EQ(Document(), kHeader + kTrailer);
      Renew();
    }
  }
}

// The rows of every kind and path, broken at every byte: the row reports
// false and leaves the row count and a pending highlight alone, so the
// first row of the next document still takes the highlight.
TEST_P(ShortWriteTest, EveryPointOfEveryRow) {
  const CellFont font(0x000000, 3);
  struct Case {
    const char* name;
    std::string row;
    std::function<bool(HtmlLog&)> write;
  };
  const std::string highlight = "#123456";
  const Case cases[] = {
      {"data", Row(highlight), [](HtmlLog& log) { return log.WriteRow(); }},
      {"font",
       kOpening + FontCell(highlight, "a") + FontCell(highlight, "b") +
           FontCell(highlight, "c") + " \n",
       [&font](HtmlLog& log) { return log.WriteRow(&font); }},
      {"span", kOpening + "<TD  COLSPAN=\"3\" BGCOLOR=\"" + highlight + "\">a",
       [](HtmlLog& log) { return log.WriteRow(nullptr, RowKind::Span); }},
      {"texts", Row(highlight),
       [](HtmlLog& log) {
         return log.WriteRow({"a", "b", "c"});
       }},
  };
  for (const Case& c : cases) {
    for (std::size_t allowed = 0; allowed < c.row.size(); ++allowed) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << allowed);
      BeginTable();
      log->HighlightNextRow(0x123456);
      Allow(long(allowed));
      EXPECT_FALSE(c.write(*log));
      ExpectNothingMoreIsWritten();
      EXPECT_EQ(Written(),
                kHeader + kTable + kCaption + c.row.substr(0, allowed));
      BeginTable();
      ASSERT_TRUE(log->WriteRow());
      EXPECT_EQ(Document(),
                kHeader + kTable + kCaption + Row(highlight) + kTrailer);
      Renew();
    }
  }
}

// A device that refuses every byte: every operation that writes reports
// false, Close too, and nothing breaks.
TEST_P(ShortWriteTest, FullDevice) {
  log->SetStreamOpener(&testsupport::OpenFullDevice);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(log->BeginTable(2, "caption", 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->WriteRow());
  EXPECT_FALSE(log->WriteRow({"a"}));
  EXPECT_FALSE(log->Flush());
  EXPECT_FALSE(log->Close());
  EXPECT_FALSE(log->WriteRow());
  log.reset();
}

// A buffered stream learns that the file is full only when it flushes: rows
// are taken until then, the flush reports the loss, and from then on
// nothing is reported written. An auto-flushed row whose flush fails is not
// counted and leaves the highlight pending.
TEST_P(ShortWriteTest, BufferedStreamFailsAtItsFlush) {
  budget.buffering = _IOFBF;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->Flush());
  Allow(10);
  EXPECT_TRUE(log->WriteRow({"a", "b", "c"})) << "buffered, not yet refused";
  EXPECT_EQ(Written(), kHeader + kTable);
  EXPECT_FALSE(log->Flush());
  EXPECT_EQ(Written(), kHeader + kTable + Row(kEven).substr(0, 10));
  ExpectNothingMoreIsWritten();
  Renew();

  budget.buffering = _IOFBF;
  log->SetAutoFlush(true);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->Flush());
  log->HighlightNextRow(0xABCDEF);
  Allow(10);
  EXPECT_FALSE(log->WriteRow({"a", "b", "c"})) << "its flush failed";
  ExpectNothingMoreIsWritten();
  EXPECT_EQ(Written(), kHeader + kTable + Row("#ABCDEF").substr(0, 10));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
  EXPECT_TRUE(log->WriteRow({"a", "b", "c"}));
  EXPECT_EQ(Document(), kHeader + kTable + Row("#ABCDEF") + kTrailer);
}

// A close that fails: Close reports it with the close's cause, unless a
// write failed first, whose cause stays the one reported. Either way the
// file keeps every byte it took.
TEST_P(ShortWriteTest, CloseThatFails) {
  struct Case {
    const char* name;
    long allowed;  // after the first row
    bool secondRowTaken;
    std::errc cause;
    std::string written;
  };
  const Case cases[] = {
      {"the close alone", -1, true, std::errc::io_error,
       kHeader + kTable + Row(kEven) + Row(kOdd) + kTrailer},
      {"a write, then the close", 0, false, std::errc::no_space_on_device,
       kHeader + kTable + Row(kEven)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    AllowAll();
    budget.closeError = EIO;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
    ASSERT_TRUE(log->WriteRow({"a", "b", "c"}));
    Allow(c.allowed);
    EXPECT_EQ(log->WriteRow({"a", "b", "c"}), c.secondRowTaken);
    EXPECT_FALSE(log->Close());
    EXPECT_EQ(log->Error(), c.cause);
    EXPECT_EQ(Written(), c.written);
  }
}

// Once the document's stream has lost bytes, its cause is what Error says
// through every refusal after it, of the arguments or of the state, and
// through Close, until the next Open. That Open's own refusals, when it
// fails before it opens a stream, name their causes again.
TEST_P(ShortWriteTest, RefusalsAfterAStreamFailureKeepItsCause) {
  BeginTable();
  Allow(5);
  EXPECT_FALSE(log->WriteRow());
  ASSERT_EQ(log->Error(), std::errc::no_space_on_device);
  AllowAll();
  const std::function<bool(HtmlLog&)> refusals[] = {
      [](HtmlLog& l) {
        return l.WriteRow({"a", "b", "c", "d"});
      },
      [](HtmlLog& l) { return l.SetColumnText(7, "x"); },
      [](HtmlLog& l) { return l.SetColumnAlign(0, tablelog::CellAlign(9)); },
      [](HtmlLog& l) {
        return l.BeginTable(1, nullptr, 1, 100, TableAlign(7));
      },
      [](HtmlLog& l) {
        return l.Open(static_cast<const char*>(nullptr), false,
                      OpenMode::Overwrite);
      },
      [](HtmlLog& l) { return l.Close(); },
      [](HtmlLog& l) { return l.WriteRow({"a"}); },  // closed
      [](HtmlLog& l) { return l.Close(); },
  };
  for (const auto& refusal : refusals) {
    EXPECT_FALSE(refusal(*log));
    EXPECT_EQ(log->Error(), std::errc::no_space_on_device)
        << log->Error().message();
  }

  // Valid markup refuses to continue a file of another program's bytes
  // before it opens a stream: the lost stream was the last document's.
  testsupport::WriteFile(path, "plain text\n");
  tablelog::OpenOptions options;
  options.mode = OpenMode::Append;
  EXPECT_FALSE(log->Open(path.c_str(), options));
  EXPECT_EQ(log->Error(), std::errc::file_exists);
  EXPECT_FALSE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Left));
  EXPECT_EQ(log->Error(), std::errc::operation_not_permitted);
  EXPECT_EQ(Written(), "plain text\n");
}

// The session the walks below break: two tables, captions, long texts,
// fonts, widths, every kind of row on both paths, a highlight, flushes, a
// reopen with Append, and the same again with auto-flush.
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
      LogCall::WriteTexts({"own", longText}, RowKind::Data, font),
      LogCall::HighlightNextRow(0xFF0000),
      LogCall::SetColumnWidth(0, 40, false),
      LogCall::WriteRow(RowKind::Span, font),
      LogCall::Flush(),
      LogCall::WriteRow(RowKind::Data, font),
      LogCall::BeginTable(3, std::string(400, 'c'), 0, 50, TableAlign::Left),
      LogCall::SetColumnText(2, "three"),
      LogCall::WriteRow(RowKind::Span),
      LogCall::WriteTexts({"span"}, RowKind::Span, std::nullopt, 0xABCDEF),
      LogCall::WriteRow(),
      LogCall::Open(0, threadSafe, OpenMode::Append),
      LogCall::SetAutoFlush(true),
      LogCall::BeginTable(1, std::nullopt),
      LogCall::WriteRow(),
      LogCall::WriteTexts({"auto"}),
      LogCall::SetAutoFlush(false),
      LogCall::WriteTexts({"last"}, RowKind::Header),
      LogCall::Close(),
  };
}

// The walks run with each way the stream can buffer.
struct Walk {
  testsupport::Buffering buffering;
  bool threadSafe;
};

class WalkTest : public ::testing::TestWithParam<Walk> {
 protected:
  testsupport::LogTwin& StartTwin(testsupport::TempDir& run) {
    twin.emplace(run.Path().string());
    EXPECT_EQ(twin->Apply(LogCall::SetBuffering(GetParam().buffering)), "");
    return *twin;
  }
  std::vector<LogCall> Calls() const { return Session(GetParam().threadSafe); }
  long SessionBytes() {
    testsupport::TempDir run;
    testsupport::LogTwin& whole = StartTwin(run);
    for (const LogCall& call : Calls()) whole.Apply(call);
    whole.Finish();
    return long(ReadFile(whole.FileName(0)).size());
  }

  std::optional<testsupport::LogTwin> twin;
};

void PrintTo(const Walk& walk, std::ostream* out) {
  *out << "buffering " << int(walk.buffering) << ", threadSafe "
       << walk.threadSafe;
}

std::string WalkName(const ::testing::TestParamInfo<Walk>& info) {
  const char* modes[] = {"Unbuffered", "LineBuffered", "FullyBuffered"};
  return std::string(modes[int(info.param.buffering)]) +
         (info.param.threadSafe ? "ThreadSafe" : "Unlocked");
}

INSTANTIATE_TEST_SUITE_P(
    Buffering, WalkTest,
    ::testing::Values(Walk{testsupport::Buffering::None, false},
                      Walk{testsupport::Buffering::None, true},
                      Walk{testsupport::Buffering::Line, false},
                      Walk{testsupport::Buffering::Line, true},
                      Walk{testsupport::Buffering::Full, false},
                      Walk{testsupport::Buffering::Full, true}),
    WalkName);

// Walks the end of the file over every byte of the session: whatever write
// or flush it hits, each result and the file agree with the model of the
// log.
TEST_P(WalkTest, EveryByte) {
  const long total = SessionBytes();
  ASSERT_GT(total, 3000);
  for (long allowed = 0; allowed <= total; ++allowed) {
    SCOPED_TRACE(allowed);
    testsupport::TempDir run;
    testsupport::LogTwin& walk = StartTwin(run);
    ASSERT_EQ(walk.Apply(LogCall::SetWriteBudget(allowed)), "");
    for (const LogCall& call : Calls()) ASSERT_EQ(walk.Apply(call), "");
    ASSERT_EQ(walk.Finish(), "");
  }
}

// The same walk, but the file takes bytes again after the first call that
// failed, as a disk does when space is freed, and that call is made once
// more. Every loss is reported by some call, and the file never holds bytes
// written after it.
TEST_P(WalkTest, EveryByteThenRoomAgain) {
  const long total = SessionBytes();
  for (long allowed = 0; allowed < total; ++allowed) {
    SCOPED_TRACE(allowed);
    testsupport::TempDir run;
    testsupport::LogTwin& walk = StartTwin(run);
    ASSERT_EQ(walk.Apply(LogCall::SetWriteBudget(allowed)), "");
    bool reported = false;
    for (const LogCall& call : Calls()) {
      ASSERT_EQ(walk.Apply(call), "");
      if (walk.LastResult() == 0 && !reported) {
        reported = true;
        ASSERT_EQ(walk.Apply(LogCall::SetWriteBudget(-1)), "");
        ASSERT_EQ(walk.Apply(call), "");
      }
    }
    EXPECT_TRUE(reported) << "a loss nobody was told of";
    ASSERT_EQ(walk.Finish(), "");
  }
}

}  // namespace
