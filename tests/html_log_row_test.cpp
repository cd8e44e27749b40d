// Rows: cells, fonts, colours, the highlight and spanning rows.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;

namespace {

// Fixture for the row tests. Each column's text is its own letter, so the expected markup shows
// which column a cell came from, and a row written with no further setup already has known
// content.
class RowTest : public testsupport::LogTest {
 protected:
  // Opens the log with one table of `columns` columns named a, b, c...
  void BeginTable(int columns) {
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(columns, nullptr, 1, 100, TableAlign::Center));
    for (int i = 0; i < columns; ++i) {
      // Column 0 gets "a", column 1 gets "b"; the names stay letters for up to 26 columns.
      ASSERT_TRUE(log->SetColumnText(i, std::string(1, char('a' + i)).c_str()));
    }
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(RowTest);

// Header and data rows share one count that picks the colour: header 0 white, data 1 grey, data 2
// white. The highlighted row is number 3 and still counts, so the last row, number 4, is white
// again.
TEST_P(RowTest, ColoursAlternateAndTheHighlightLastsOneRow) {
  BeginTable(2);
  log->WriteRow(nullptr, RowKind::Header);
  log->WriteRow(nullptr, RowKind::Data);
  log->WriteRow(nullptr, RowKind::Span);  // not counted
  log->WriteRow(nullptr, RowKind::Data);
  log->HighlightNextRow(0x123456);
  log->WriteRow(nullptr, RowKind::Span);  // keeps the highlight
  log->WriteRow(nullptr, RowKind::Data);
  log->WriteRow(nullptr, RowKind::Data);
  // A spanning row shows the text of column 0 alone, with COLSPAN set to the table's column count.
  // It ends without the blank and newline of other rows, so the next row starts on the same line.
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">a"
                "<TH BGCOLOR=\"#FFFFFF\">b \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a"
                "<TD BGCOLOR=\"#F0F0F0\">b \n"
                "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" BGCOLOR=\"#80FF80\">a"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
                "<TD BGCOLOR=\"#FFFFFF\">b \n"
                "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" BGCOLOR=\"#123456\">a"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#123456\">a"
                "<TD BGCOLOR=\"#123456\">b \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
                "<TD BGCOLOR=\"#FFFFFF\">b \n" +
                kTrailer);
}

TEST_P(RowTest, EveryTableStartsEvenButKeepsAPendingHighlight) {
  BeginTable(1);
  log->WriteRow();
  log->HighlightNextRow(0xABCDEF);
  // Beginning a table while one is open closes the first, hence the </TABLE><br> in the expected
  // text.
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  log->SetColumnText(0, "a");
  log->WriteRow();
  // This row tells whether the count restarted. It is row 1 of its table, so grey; had the count
  // run on from the first table's single row, it would be number 2 and white.
  log->WriteRow();
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a \n" +
                "</TABLE><br>\n" + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#ABCDEF\">a \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a \n" +
                kTrailer);
}

TEST_P(RowTest, FontWrapsEveryCell) {
  BeginTable(2);
  // Extreme values must come out unclipped: a colour using all 32 bits takes eight hex digits
  // instead of six, and INT_MIN is the longest int in decimal.
  const CellFont font(0xFFFFFFFF, INT_MIN);
  log->WriteRow(&font, RowKind::Header);
  log->WriteRow(&font, RowKind::Span);
  // Rows in a font have two blanks after the cell tag when the column has no width; a width
  // attribute would stand between them.
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\">"
                "<TH  BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"-2147483648\" "
                "COLOR=\"#FFFFFFFF\">a</FONT>"
                "<TH  BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"-2147483648\" "
                "COLOR=\"#FFFFFFFF\">b</FONT> \n"
                "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" BGCOLOR=\"#80FF80\">"
                "<FONT SIZE=\"-2147483648\" COLOR=\"#FFFFFFFF\">a</FONT>" +
                kTrailer);
}

TEST_P(RowTest, KindsOutsideTheEnumAreDataRows) {
  BeginTable(1);
  // Both rows must use TD and be counted, which the change from white to grey shows.
  EXPECT_TRUE(log->WriteRow(nullptr, static_cast<RowKind>(3)));
  EXPECT_TRUE(log->WriteRow(nullptr, static_cast<RowKind>(-1)));
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a \n" +
                kTrailer);
}

// With no columns a header row still succeeds, as a row without cells. A spanning row needs the
// text of column 0, so it returns false and adds nothing.
TEST_P(RowTest, RowsWithoutColumns) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(0, nullptr, 1, 100, TableAlign::Center));
  EXPECT_TRUE(log->WriteRow(nullptr, RowKind::Header));
  EXPECT_FALSE(log->WriteRow(nullptr, RowKind::Span));
  EXPECT_EQ(Document(),
            kHeader + kTable + "<TR ALIGN=\"CENTER\"> \n" + kTrailer);
}

// A row outside a table is markup that no table holds: every form of
// WriteRow refuses it before the first table and after a table that could
// not be begun, writes nothing and leaves a pending highlight for the first
// row that is written.
TEST_P(RowTest, EveryRowFormNeedsATable) {
  const CellFont font(0, 2);
  const std::string_view text = "x";
  // Wrapping each form in a callable lets the same list run in both states; the name identifies
  // the form in a failure message.
  const std::pair<const char*, std::function<bool()>> rows[] = {
      {"data", [&] { return log->WriteRow(); }},
      {"header", [&] { return log->WriteRow(RowKind::Header); }},
      {"span", [&] { return log->WriteRow(RowKind::Span); }},
      {"font", [&] { return log->WriteRow(&font); }},
      {"texts", [&] { return log->WriteRow({"x"}); }},
      {"no texts", [&] { return log->WriteRow(&text, 0); }},
  };
  // EXPECT rather than ASSERT, so one accepted form does not hide the results of the others.
  const auto refuseEveryRow = [&](const char* when) {
    for (const auto& [name, row] : rows) {
      EXPECT_FALSE(row()) << name << ", " << when;
    }
  };
  ASSERT_TRUE(Open());
  // Set before any table, this colour has to outlast twelve refused rows, a failed BeginTable and
  // a successful one.
  log->HighlightNextRow(0x123456);
  refuseEveryRow("before any table");
  // The negative column count makes this fail without output: the document holds one table start
  // and no table end before it.
  EXPECT_FALSE(log->BeginTable(-1, nullptr, 1, 100, TableAlign::Center));
  refuseEveryRow("after a failed table");
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->WriteRow({"x"}));
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#123456\">x \n" + kTrailer);
}

// 70000 characters exceed what a 16-bit length or a 64 KiB buffer can hold. The plain, font and
// spanning forms are each tried, as their markup differs.
TEST_P(RowTest, LongCellTextsAreWrittenWhole) {
  const std::string text(70000, 'x');
  BeginTable(1);
  ASSERT_TRUE(log->SetColumnText(0, text.c_str()));
  const CellFont font(0, 2);
  EXPECT_TRUE(log->WriteRow());
  EXPECT_TRUE(log->WriteRow(&font));
  EXPECT_TRUE(log->WriteRow(&font, RowKind::Span));
  EXPECT_EQ(Document(),
            kHeader + kTable + "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">" +
                text + " \n<TR ALIGN=\"CENTER\"><TD  BGCOLOR=\"#F0F0F0\">" +
                "<FONT SIZE=\"2\" COLOR=\"#000000\">" + text +
                "</FONT> \n<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"1\" " +
                "BGCOLOR=\"#80FF80\"><FONT SIZE=\"2\" COLOR=\"#000000\">" +
                text + "</FONT>" + kTrailer);
}

TEST_P(RowTest, NoRowsWithoutAnOpenFile) {
  // Here no Open has been tried yet; the second check below follows an Open that failed.
  EXPECT_FALSE(log->WriteRow());
  // Nothing creates the "missing" directory, so even Overwrite cannot make the file.
  const std::string missing = dir.File("missing/log.htm");
  ASSERT_FALSE(
      log->Open(missing.c_str(), ThreadSafe(), tablelog::OpenMode::Overwrite));
  EXPECT_FALSE(log->WriteRow());
}

}  // namespace

namespace {

// The cells of a row in a font keep heads made once for their table; each
// change of width, font or kind of row must show in the next row.
TEST_P(RowTest, RowsInAFontFollowEveryChangeOfWidthFontAndKind) {
  // Each row after the first changes one thing only, so a stale head can be traced to the change
  // that was overlooked.
  BeginTable(2);
  const CellFont small{0x000000, 2};
  const CellFont large{0xFF0000, 5};
  // The last argument selects the unit: false writes 30 as "30%", true writes 40 as plain "40".
  ASSERT_TRUE(log->SetColumnWidth(0, 30, false));
  log->WriteRow(&small, RowKind::Data);
  // Font and kind stay the same here, so only the new width can force new heads.
  ASSERT_TRUE(log->SetColumnWidth(1, 40, true));
  log->WriteRow(&small, RowKind::Data);
  log->WriteRow(&large, RowKind::Data);
  log->WriteRow(&large, RowKind::Header);
  // Going back to Data checks the change of kind in the other direction; heads kept from the
  // header row would show TH.
  log->WriteRow(&large, RowKind::Data);
  const std::string smallFont = "<FONT SIZE=\"2\" COLOR=\"#000000\">";
  const std::string largeFont = "<FONT SIZE=\"5\" COLOR=\"#FF0000\">";
  // The background still alternates over all five rows, including the last three, whose widths and
  // font are the same.
  EXPECT_EQ(Document(),
            kHeader + kTable +
                "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#FFFFFF\">" +
                smallFont + "a</FONT><TD  BGCOLOR=\"#FFFFFF\">" + smallFont +
                "b</FONT> \n"
                "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#F0F0F0\">" +
                smallFont + "a</FONT><TD WIDTH=\"40\" BGCOLOR=\"#F0F0F0\">" +
                smallFont +
                "b</FONT> \n"
                "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#FFFFFF\">" +
                largeFont + "a</FONT><TD WIDTH=\"40\" BGCOLOR=\"#FFFFFF\">" +
                largeFont +
                "b</FONT> \n"
                "<TR ALIGN=\"CENTER\"><TH WIDTH=\"30%\" BGCOLOR=\"#F0F0F0\">" +
                largeFont + "a</FONT><TH WIDTH=\"40\" BGCOLOR=\"#F0F0F0\">" +
                largeFont +
                "b</FONT> \n"
                "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#FFFFFF\">" +
                largeFont + "a</FONT><TD WIDTH=\"40\" BGCOLOR=\"#FFFFFF\">" +
                largeFont + "b</FONT> \n" + kTrailer);
}

}  // namespace
