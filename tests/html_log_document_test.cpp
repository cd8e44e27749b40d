// The document frame: header, trailer, opening modes and the log's states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Tests that call Open on a log directly pass ThreadSafe() themselves, so that they too follow the
// fixture's lock parameter.
class DocumentTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(DocumentTest);

// A white row whose single cell holds "row". The expected text is the same whether the cell comes
// from SetColumnText and WriteRow() or from WriteRow({"row"}), so both forms are compared with it.
const std::string kRow = "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">row \n";

// Returns the result instead of asserting it, so tests also use it to probe whether a log accepts
// a table. The arguments must agree with kOneColumnTable: border 0, width 100, left aligned, and a
// null caption that adds no caption line.
bool BeginOneColumnTable(HtmlLog& log) {
  return log.BeginTable(1, nullptr, 0, 100, TableAlign::Left);
}

const std::string kOneColumnTable =
    "<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n";

TEST_P(DocumentTest, EmptyDocumentIsHeaderAndTrailer) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(Document(), kHeader + kTrailer);
}

// The arguments of one Open and the two header lines they must produce. The title is a plain
// pointer, so its text has to outlive the case.
struct HeaderCase {
  const char* title;
  tablelog::RgbColor back;
  tablelog::RgbColor text;
  std::string titleLine;
  std::string bodyLine;
};

TEST_P(DocumentTest, HeaderShowsTitleAndColours) {
  const std::string longTitle(5000, 't');
  // A null title gives the default one, while an empty title stays empty. Markup in a title is
  // written as it is, and a long title is not cut. Colours are padded to six hex digits but never
  // shortened: 0x1234 becomes #001234, and 0x1000000 keeps its seven digits.
  const HeaderCase cases[] = {
      {nullptr, 0xFFFFFF, 0x000000, " <TITLE>HTML Log</TITLE>",
       "<BODY BACKCOLOR=\"#FFFFFF\" TEXT=\"#000000\">"},
      {"", 0x000000, 0x00000F, " <TITLE></TITLE>",
       "<BODY BACKCOLOR=\"#000000\" TEXT=\"#00000F\">"},
      {"Nightly <b>build</b>", 0xABCDEF, 0x1234,
       " <TITLE>Nightly <b>build</b></TITLE>",
       "<BODY BACKCOLOR=\"#ABCDEF\" TEXT=\"#001234\">"},
      {longTitle.c_str(), 0x1000000, 0xFFFFFFFF,
       " <TITLE>" + longTitle + "</TITLE>",
       "<BODY BACKCOLOR=\"#1000000\" TEXT=\"#FFFFFFFF\">"},
  };
  for (const HeaderCase& c : cases) {
    {
      // The inner scope destroys the log before the file is read, which writes the trailer without
      // a call to Close. Each case overwrites the same path.
      HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), ThreadSafe(), OpenMode::Overwrite,
                           c.title, c.back, c.text));
    }
    EXPECT_EQ(ReadFile(path),
              "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n<HTML>\n"
              "<HEAD>\n" +
                  c.titleLine + "\n</HEAD>\n\n" + c.bodyLine + "\n" + kTrailer);
  }
}

TEST_P(DocumentTest, OpenOnAnOpenLogEndsThePreviousDocument) {
  const std::string second = dir.File("second.htm");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(BeginOneColumnTable(*log));
  log->SetColumnText(0, "row");
  log->WriteRow();
  // No Close comes before this. The second Open itself has to push out the buffered row, write the
  // trailer and release the first file, which is read while the log object still lives.
  ASSERT_TRUE(log->Open(second.c_str(), ThreadSafe(), OpenMode::Overwrite));
  EXPECT_EQ(ReadFile(path), kHeader + kOneColumnTable + kRow + kTrailer)
      << "the first file is complete and closed";
  EXPECT_EQ(log->SetColumnText(0, "x"), false)
      << "the new document has no table";
  log.reset();
  EXPECT_EQ(ReadFile(second), kHeader + kTrailer);
}

TEST_P(DocumentTest, CloseEndsTheDocumentOnceAndClosesTheLog) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(BeginOneColumnTable(*log));
  EXPECT_TRUE(log->IsOpen());
  EXPECT_TRUE(log->Close()) << "the whole document reached the file";
  EXPECT_FALSE(log->IsOpen());
  EXPECT_EQ(ReadFile(path), kHeader + kOneColumnTable + kTrailer)
      << "in the file as soon as Close returns";
  // Only the Close that ends a document succeeds. The calls refused after it must add nothing, so
  // the last check expects the same bytes with a single trailer.
  EXPECT_FALSE(log->Close()) << "nothing was open";
  EXPECT_FALSE(BeginOneColumnTable(*log));
  EXPECT_FALSE(log->SetColumnText(0, "x"));
  EXPECT_FALSE(log->SetColumnWidth(0, 1, true));
  EXPECT_FALSE(log->WriteRow());
  EXPECT_EQ(Document(), kHeader + kOneColumnTable + kTrailer);
}

TEST_P(DocumentTest, UncreatableFileFailsAndWritesNothing) {
  // Open does not create missing folders, so this path cannot be opened.
  const std::string missing = dir.File("no/such/dir/log.htm");
  ASSERT_FALSE(log->Open(missing.c_str(), ThreadSafe(), OpenMode::Overwrite));
  EXPECT_FALSE(BeginOneColumnTable(*log));
  EXPECT_FALSE(log->WriteRow());
  log->Close();
  log.reset();
  // Checked after the log is destroyed, so a file made by Close or by the destructor would be
  // noticed too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_P(DocumentTest, OverwriteTruncatesAnExistingFile) {
  // Far longer than the header and trailer together, so leftover bytes would show behind the new
  // document.
  WriteFile(path, std::string(10000, 'x'));
  ASSERT_TRUE(Open());
  EXPECT_EQ(Document(), kHeader + kTrailer);
}

TEST_P(DocumentTest, AppendStartsAMissingFileAndContinuesAnExistingOne) {
  ASSERT_TRUE(Open(OpenMode::Append));
  ASSERT_TRUE(BeginOneColumnTable(*log));
  log->SetColumnText(0, "row");
  log->WriteRow();
  // Destroys the first log, which ends its document, and builds a new one. The second Open can
  // therefore learn only from the file that a document is already there.
  log.emplace();
  ASSERT_TRUE(Open(OpenMode::Append)) << "the existing file is usable";
  ASSERT_TRUE(BeginOneColumnTable(*log));
  log->SetColumnText(0, "row");
  log->WriteRow();
  // The continued part has no header of its own, so the first trailer stays in the middle of the
  // file.
  EXPECT_EQ(Document(), kHeader + kOneColumnTable + kRow + kTrailer +
                            kOneColumnTable + kRow + kTrailer);
}

// One log object goes through an existing file, a missing one and a truncated one. Having skipped
// the header for the first must not carry over to the next two.
TEST_P(DocumentTest, HeaderIsDecidedAtEveryOpen) {
  const std::string other = dir.File("other.htm");
  WriteFile(path, "existing\n");
  ASSERT_TRUE(Open(OpenMode::Append));
  ASSERT_TRUE(log->Open(other.c_str(), ThreadSafe(), OpenMode::Append))
      << "a file that does not exist gets a header";
  ASSERT_TRUE(Open(OpenMode::Overwrite)) << "a truncated file gets a header";
  EXPECT_EQ(Document(), kHeader + kTrailer);
  EXPECT_EQ(ReadFile(other), kHeader + kTrailer);
}

// A path of the platform's own kind opens any Unicode name as that file:
// on Windows through the wide name, where the narrow form would read the
// name in the ANSI code page. Append asks the file system about the same
// wide name.
TEST_P(DocumentTest, OpensUnicodeFileNamesGivenAsPaths) {
  for (const char* name :
       {u8"\u0436\u0443\u0440\u043d\u0430\u043b.htm", u8"\u65e5\u5fd7.htm"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file =
        dir.Path() / std::filesystem::u8path(name);
    {
      HtmlLog first;
      ASSERT_TRUE(first.Open(file, ThreadSafe(), OpenMode::Overwrite));
      ASSERT_TRUE(BeginOneColumnTable(first));
      ASSERT_TRUE(first.WriteRow({"row"}));
    }
    {
      HtmlLog second;
      ASSERT_TRUE(second.Open(file, ThreadSafe(), OpenMode::Append));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    // Opened through the path object as well, so reading does not depend on a narrow form of the
    // name.
    std::ifstream in(file, std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(written, kHeader + kOneColumnTable + kRow + kTrailer + kTrailer)
        << "the second Open continued the same file";
  }
}

// A file left empty, say by a crash before the first flush, or holding
// only white space (`echo > log.htm`) and a byte order mark, holds no
// document to continue: it gets the header like a new one, after its bytes.
// Anything else there is a document's start, continued without one.
TEST_P(DocumentTest, AppendOfAnEmptyFileStartsADocument) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
    bool blank;
  };
  // A byte order mark counts as blank only when it is whole and comes first. The last case puts
  // its one word at byte 12,289, after 3 * 4096 spaces, so a check that stopped after those blocks
  // would wrongly find the file blank.
  const Case cases[] = {
      {"empty", "", true},
      {"a line feed", "\n", true},
      {"white space", " \t\r\n\f", true},
      {"a byte order mark", bom, true},
      {"a byte order mark and a line", bom + "\r\n", true},
      {"more white space than the mender reads at once",
       std::string(3 * 4096 + 1, '\n'), true},
      {"a word", "\nlog\n", false},
      {"a mark cut short", bom.substr(0, 2) + "\n", false},
      {"a mark after white space", "\n" + bom, false},
      {"a word after much white space", std::string(3 * 4096, ' ') + "x",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.bytes);
    log.emplace();
    ASSERT_TRUE(Open(OpenMode::Append));
    // The earlier bytes stay in front in both outcomes; only the header depends on the case.
    EXPECT_EQ(Document(), c.bytes + (c.blank ? kHeader : "") + kTrailer);
  }
}

TEST_P(DocumentTest, UnknownOpenModeChangesNothing) {
  const std::string first = dir.File("first.htm");
  ASSERT_TRUE(log->Open(first.c_str(), ThreadSafe(), OpenMode::Overwrite));
  // This names a different file from the open one, so a refusal that came after creating the file
  // would be caught by the exists check below.
  EXPECT_FALSE(Open(static_cast<OpenMode>(2)));
  EXPECT_EQ(log->Error(), std::errc::invalid_argument);
  EXPECT_FALSE(Open(static_cast<OpenMode>(-1)));
  EXPECT_TRUE(BeginOneColumnTable(*log)) << "the first document is still open";
  EXPECT_TRUE(log->WriteRow());
  log.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  // No column text was set, so the row's cell is empty and only the space before the line feed
  // remains.
  EXPECT_EQ(ReadFile(first),
            kHeader +
                "<TABLE WIDTH=\"100%\" BORDER=0 "
                "CELLSPACING=\"0\" ALIGN=\"LEFT\">\n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"> \n" +
                kTrailer);
}

TEST_P(DocumentTest, NullFileNameChangesNothing) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(BeginOneColumnTable(*log));
  // The refusal must come before the current document is ended, since the same table takes a row
  // afterwards.
  EXPECT_FALSE(log->Open(nullptr, ThreadSafe(), OpenMode::Overwrite));
  EXPECT_TRUE(log->SetColumnText(0, "row")) << "the log is still open";
  EXPECT_TRUE(log->WriteRow());
  EXPECT_EQ(Document(), kHeader + kOneColumnTable + kRow + kTrailer);

  HtmlLog closed;
  EXPECT_FALSE(closed.Open(nullptr, ThreadSafe(), OpenMode::Append));
  EXPECT_FALSE(closed.WriteRow());
}

TEST_P(DocumentTest, HighlightSurvivesCloseAndReopen) {
  // The colour belongs to the log object and waits through Open and BeginTable for the next row,
  // where #123456 replaces the usual white.
  log->HighlightNextRow(0x123456);  // allowed on a closed log
  ASSERT_TRUE(Open());
  ASSERT_TRUE(BeginOneColumnTable(*log));
  log->SetColumnText(0, "row");
  log->WriteRow(nullptr, RowKind::Data);
  EXPECT_EQ(Document(),
            kHeader + kOneColumnTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#123456\">row \n" +
                kTrailer);
}

}  // namespace
