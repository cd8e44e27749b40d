// The log when memory runs out: each allocation it makes, made to fail for
// real through the replaced allocation functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/failing_allocator.h"
#include "support/log_test.h"
#include "support/log_twin.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::AllocationFailure;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::LogCall;
using testsupport::ReadFile;

namespace {

class AllocationTest : public testsupport::LogTest {
 protected:
  // Runs `operation` with its allocation `failAt` failing; returns whether
  // that allocation was made.
  template <class Operation>
  bool Failing(long failAt, Operation operation) {
    AllocationFailure failure(failAt);
    operation();
    return failure.Triggered();
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(AllocationTest);

const std::string kSeparator = "</TABLE><br>\n";
const std::string kOpening = "<TR ALIGN=\"CENTER\">";

std::string Cell(const std::string& text, const char* background = "#FFFFFF") {
  return std::string("<TD BGCOLOR=\"") + background + "\">" + text;
}

// A lock that cannot be allocated: Open reports false and the log is
// closed; the previous document was ended, the new file not even created.
TEST_P(AllocationTest, Lock) {
  const std::string second = dir.File("second.htm");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_TRUE(Failing(0, [&] {
    EXPECT_FALSE(log->Open(second.c_str(), ThreadSafe(), OpenMode::Overwrite));
  }));
  EXPECT_FALSE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->SetColumnText(0, "x"));
  EXPECT_FALSE(log->WriteRow());
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(Document(), kHeader + kTable + kTrailer);
}

// A column array that cannot be allocated: BeginTable reports false after
// the separator, and there is no table.
TEST_P(AllocationTest, ColumnArray) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_TRUE(Failing(0, [&] {
    EXPECT_FALSE(log->BeginTable(3, "caption", 1, 100, TableAlign::Center));
  }));
  EXPECT_FALSE(log->SetColumnText(0, "x")) << "there is no table";
  EXPECT_FALSE(log->WriteRow()) << "there is no table";
  EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_EQ(Document(), kHeader + kTable + kSeparator + kTable + kTrailer);
}

// A column whose 100 bytes cannot be reserved still exists, with an empty
// text; its first text brings an array of its own.
TEST_P(AllocationTest, ColumnReservation) {
  for (long column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Failing(1 + column, [&] {
      EXPECT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
    }));
    EXPECT_TRUE(log->WriteRow());
    {
      AllocationFailure counting(-1);
      EXPECT_TRUE(log->SetColumnText(int(column), "text"));
      EXPECT_EQ(counting.Requested(), 1);
    }
    EXPECT_TRUE(log->WriteRow());
    std::string texts[3];
    texts[column] = "text";
    EXPECT_EQ(Document(), kHeader + kTable + kOpening + Cell("") + Cell("") +
                              Cell("") + " \n" + kOpening +
                              Cell(texts[0], "#F0F0F0") +
                              Cell(texts[1], "#F0F0F0") +
                              Cell(texts[2], "#F0F0F0") + " \n" + kTrailer);
    log.emplace();
  }
}

// A text that does not fit and cannot be allocated: SetColumnText reports
// false and the column is empty.
TEST_P(AllocationTest, Text) {
  const std::string longer(150, 'y');
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->SetColumnText(0, "old"));
  ASSERT_TRUE(log->SetColumnText(1, "kept"));
  EXPECT_TRUE(
      Failing(0, [&] { EXPECT_FALSE(log->SetColumnText(0, longer.c_str())); }));
  EXPECT_TRUE(log->WriteRow());
  EXPECT_TRUE(log->SetColumnText(0, longer.c_str()));
  EXPECT_TRUE(log->WriteRow());
  EXPECT_EQ(Document(), kHeader + kTable + kOpening + Cell("") + Cell("kept") +
                            " \n" + kOpening + Cell(longer, "#F0F0F0") +
                            Cell("kept", "#F0F0F0") + " \n" + kTrailer);
}

// A file's block that cannot be allocated: the stream keeps its own buffer,
// and the log writes the same document through it, buffered as before.
TEST_P(AllocationTest, Block) {
  EXPECT_TRUE(Failing(3, [&] { EXPECT_TRUE(Open()); }));
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  std::string rows;
  for (int i = 0; i < 100; ++i) {
    const std::string text = std::to_string(i) + std::string(60, 'x');
    ASSERT_TRUE(log->WriteRow({text}));
    rows += kOpening + Cell(text, i % 2 ? "#F0F0F0" : "#FFFFFF") + " \n";
  }
  ASSERT_TRUE(log->Flush());
  EXPECT_EQ(ReadFile(path), kHeader + kTable + rows);
  EXPECT_EQ(Document(), kHeader + kTable + rows + kTrailer);
}

// A stream opener that keeps the last name it is handed in memory of its
// own, so that nothing of the test counts as an allocation of the log.
struct NameRecorder {
  char last[512] = {};
  int calls = 0;

  static std::FILE* Open(const char* fileName, const char* modeText,
                         void* context) {
    auto* recorder = static_cast<NameRecorder*>(context);
    ++recorder->calls;
    std::snprintf(recorder->last, sizeof recorder->last, "%s", fileName);
    return std::fopen(fileName, modeText);
  }
};

// A path's name that cannot be copied for the opener fails Open, as every
// other allocation of Open does: the opener is never handed an empty name,
// nor the previous document's, which it would truncate.
TEST_P(AllocationTest, OpenWithoutMemoryHandsTheOpenerNoName) {
  NameRecorder opener;
  log->SetStreamOpener(&NameRecorder::Open, &opener);
  const std::filesystem::path first = dir.Path() / "first.htm";
  const std::filesystem::path second = dir.Path() / "second.htm";
  long walked = 0;
  for (long failAt = 0;; ++failAt, ++walked) {
    SCOPED_TRACE(failAt);
    ASSERT_TRUE(log->Open(first, ThreadSafe(), OpenMode::Overwrite));
    ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    opener.calls = 0;
    bool opened = true;
    if (!Failing(failAt, [&] {
          opened = log->Open(second, ThreadSafe(), OpenMode::Overwrite);
        })) {
      break;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(opener.calls, 0) << "handed \"" << opener.last << "\"";
    EXPECT_EQ(log->Error(), std::errc::not_enough_memory);
  }
  EXPECT_GE(walked, 2) << "the lock and the name";
  EXPECT_EQ(ReadFile(first.string()), kHeader + kTable + kTrailer);
}

// Lines longer than 300 bytes need memory of their own. Without it the line
// fails as a short write at its first byte would: a title leaves the log
// open with no header, a caption leaves the table current, a cell leaves the
// row broken and its state as it was.
TEST_P(AllocationTest, LongLines) {
  const std::string title(400, 't');
  // The first Open allocates the log's state, then the lock, room for the
  // file name, the file's block and the line.
  EXPECT_TRUE(Failing(4, [&] {
    EXPECT_FALSE(log->Open(path.c_str(), ThreadSafe(), OpenMode::Overwrite,
                           title.c_str()));
  }));
  const std::string caption(400, 'c');
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  // The columns come first, then their texts, then the line.
  EXPECT_TRUE(Failing(3, [&] {
    EXPECT_FALSE(
        log->BeginTable(2, caption.c_str(), 1, 100, TableAlign::Center));
  }));
  // A row too long for the log's own room is composed whole in memory of
  // its own before any of it is written: without that memory nothing is.
  const std::string text(1100, 'x');
  ASSERT_TRUE(log->SetColumnText(0, "a")) << "the table is current";
  ASSERT_TRUE(log->SetColumnText(1, text.c_str()));
  log->HighlightNextRow(0x123456);
  EXPECT_TRUE(Failing(0, [&] { EXPECT_FALSE(log->WriteRow()); }));
  EXPECT_TRUE(log->WriteRow());
  EXPECT_FALSE(Failing(0, [&] { EXPECT_TRUE(log->WriteRow()); }))
      << "the memory is kept for the next long rows";
  EXPECT_EQ(Document(), kTable + kSeparator + kTable + kOpening +
                            Cell("a", "#123456") + Cell(text, "#123456") +
                            " \n" + kOpening + Cell("a", "#F0F0F0") +
                            Cell(text, "#F0F0F0") + " \n" + kTrailer);
}

// Each allocation that the switch to a log's next part makes, failing in
// turn: the row that needed the part reports false, and Error() says that
// memory ran out, whichever piece of the switch it was for (the names, the
// link to the next part, the escaped title or caption, the links back), since
// every write succeeded. Where the part was not ended yet (the names, the
// link), the next row makes the switch after all, and the parts are those of
// a run that never ran out.
TEST_P(AllocationTest, PartSwitchWithoutMemory) {
  tablelog::OpenOptions options;
  options.threadSafe = ThreadSafe();
  options.title = "Parts & memory";
  options.partBytes = 1000;
  const std::string secondPart = dir.File("log.2.htm");
  const auto openTable = [&] {
    return log->Open(path.c_str(), options) &&
           log->BeginTable(1, "Rows & more", 1, 100, TableAlign::Center);
  };
  // The row that starts the second part.
  int switchingRow = 0;
  ASSERT_TRUE(openTable());
  while (!std::filesystem::exists(secondPart)) {
    ASSERT_LT(++switchingRow, 100);
    ASSERT_TRUE(log->WriteRow({"row"}));
  }
  ASSERT_TRUE(log->Close());
  const auto parts = [&] {
    return testsupport::ReadFile(path) + testsupport::ReadFile(secondPart);
  };
  const std::string whole = parts();
  long failures = 0;
  long retried = 0;
  for (long failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    ASSERT_TRUE(openTable());  // Overwrite: the later parts are gone
    for (int row = 1; row < switchingRow; ++row) {
      ASSERT_TRUE(log->WriteRow({"row"}));
    }
    bool written = true;
    if (!Failing(failAt, [&] { written = log->WriteRow({"row"}); })) break;
    if (!written) {
      ++failures;
      EXPECT_EQ(log->Error(), std::errc::not_enough_memory);
      if (!std::filesystem::exists(secondPart)) {
        ++retried;
        EXPECT_TRUE(log->WriteRow({"row"})) << "the switch made at last";
        EXPECT_TRUE(log->Close());
        EXPECT_EQ(parts(), whole);
      }
    }
  }
  EXPECT_GE(failures, 8) << "the link, the title, the links back, the caption";
  EXPECT_GE(retried, 2) << "the names and the link";
}

// A document of the options form whose cells are capped, aligned and
// preformatted.
LogCall OpenCapped(bool threadSafe) {
  LogCall open = LogCall::Open(1, threadSafe, OpenMode::Overwrite);
  open.withOptions = true;
  open.escapeTexts = true;
  open.maxCellBytes = 300;
  open.rowAlign = int(tablelog::CellAlign::Left);
  return open;
}

// The session the walk breaks, one allocation at a time.
std::vector<LogCall> Session(bool threadSafe) {
  const CellFont font(0x0000FF, 1);
  return {
      LogCall::Open(0, threadSafe, OpenMode::Overwrite, std::string(350, 'T')),
      LogCall::BeginTable(3, std::string(500, 'c')),
      LogCall::SetColumnText(0, "short"),
      LogCall::SetColumnText(1, std::string(99, 'b')),   // fits the reserve
      LogCall::SetColumnText(2, std::string(100, 'c')),  // does not
      LogCall::WriteRow(RowKind::Header, font),
      LogCall::SetColumnText(0, std::string(150, 'g')),  // texts that grow
      LogCall::SetColumnText(0, std::string(400, 'g')),
      LogCall::SetColumnText(0, std::string(200, 'g')),  // fits what grew
      LogCall::SetColumnText(1, std::string(900, 'h')),
      LogCall::WriteRow(),
      LogCall::WriteRow(RowKind::Span, font),
      LogCall::HighlightNextRow(0xFF00FF),
      LogCall::WriteRow(RowKind::Data, font),
      LogCall::BeginTable(0, "no columns"),
      LogCall::WriteRow(RowKind::Header),
      LogCall::BeginTable(2, std::nullopt, 2, 30, tablelog::TableAlign::Left),
      LogCall::SetColumnText(1, std::string(310, 'l')),
      LogCall::SetColumnWidth(1, 25, false),
      LogCall::WriteRow(RowKind::Data, font),
      LogCall::Open(1, !threadSafe, OpenMode::Overwrite),
      LogCall::BeginTable(1, "other file"),
      LogCall::WriteRow(),
      LogCall::Open(0, threadSafe, OpenMode::Append,
                    std::string(600, 'A')),  // no header: continued
      LogCall::BeginTable(2, std::string(320, 'C')),
      LogCall::SetColumnText(0, std::string(1000, 'z')),
      LogCall::WriteRow(),
      LogCall::Close(),
      LogCall::Recreate(),
      LogCall::Open(1, threadSafe, OpenMode::Append),
      LogCall::BeginTable(2, "after"),
      LogCall::SetColumnText(1, "end"),
      LogCall::WriteRow(),
      OpenCapped(threadSafe),
      LogCall::BeginTable(2, "capped"),
      LogCall::SetColumnAlign(0, tablelog::CellAlign::Right),
      LogCall::SetColumnStyle(1, tablelog::ColumnStyle::Preformatted),
      LogCall::SetColumnText(0, std::string(500, 'k')),  // cut to 300
      LogCall::SetColumnText(1, "\t  indented <x>\n" + std::string(400, ' ')),
      LogCall::WriteRow(RowKind::Data, font),
      LogCall::WriteTexts({std::string(299, 'p') + "\xC3\xA9", "  b"}),
      LogCall::WriteTexts({"s"}, RowKind::Span),
  };
}

// Walks the failure over every allocation of the session: whichever it
// hits, no result, file or leak tells the log from its model, and the model
// follows the rules of each allocation above.
TEST_P(AllocationTest, WalkOverEveryAllocation) {
  long walked = 0;
  for (long failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    const long blocks = AllocationFailure::LiveBlocks();
    bool failed = false;
    {
      testsupport::TempDir run;
      testsupport::LogTwin twin(run.Path().string());
      ASSERT_EQ(twin.Apply(LogCall::FailAllocation(failAt)), "");
      for (const LogCall& call : Session(ThreadSafe())) {
        ASSERT_EQ(twin.Apply(call), "");
      }
      ASSERT_EQ(twin.Finish(), "");
      failed = twin.AllocationFailed();
    }
    EXPECT_EQ(AllocationFailure::LiveBlocks(), blocks) << "nothing leaks";
    if (!failed) break;
    ++walked;
    ASSERT_LT(failAt, 10000);
  }
  EXPECT_GE(walked, 30);
  std::printf("walked %ld allocations\n", walked);
}

}  // namespace
