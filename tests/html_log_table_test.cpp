// Tables: openings, captions, separators, column texts and widths.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;

namespace {

// Drives a log through the calls that shape a table and compares the whole resulting document,
// byte for byte, with one assembled from the helpers below. A test opens the log, begins a table,
// sets texts or widths of its columns and writes rows. The order matters: column calls fail before
// a table exists, and a new table drops what the columns held. Refused calls are checked by their
// return value and, in several tests, by the unchanged output that follows.
class TableTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(TableTest);

// The alignment is fixed to CENTER here, so a test of another alignment has to spell out its whole
// tag.
std::string Opening(const std::string& attributes) {
  return "<TABLE " + attributes + " CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
}

// Expected only where a caption was passed: an empty string still gives this element with nothing
// in it, while a null caption gives no element at all.
std::string Caption(const std::string& text) {
  return "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">" + text +
         "</FONT></CAPTION>\n";
}

// Stands between two tables. The last table of a document has none, because the trailer follows it
// directly.
const std::string kSeparator = "</TABLE><br>\n";

TEST_P(TableTest, TablesAreSeparatedOnlyAfterATableExisted) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(log->BeginTable(2, "First", 1, 100, TableAlign::Center));
  EXPECT_TRUE(log->BeginTable(0, "", 0, 50, TableAlign::Center));
  // Border and width are not range-checked: -3 and -7 come out as BORDER=-3 and WIDTH="-7%".
  EXPECT_TRUE(log->BeginTable(1, nullptr, -3, -7, TableAlign::Center));
  EXPECT_FALSE(log->BeginTable(-1, "refused", 1, 100, TableAlign::Center))
      << "a negative count is refused after the previous table ended";
  // Four tables begin, so three separators are expected. The refused call before this one may add
  // neither an opening nor a second separator. The extreme numbers also need room for all their
  // digits, 11 characters for -2147483648.
  EXPECT_TRUE(log->BeginTable(1, "Last", INT_MIN, INT_MAX, TableAlign::Center));
  EXPECT_EQ(Document(),
            kHeader + Opening("WIDTH=\"100%\" BORDER=1") + Caption("First") +
                kSeparator + Opening("WIDTH=\"50%\" BORDER=0") + Caption("") +
                kSeparator + Opening("WIDTH=\"-7%\" BORDER=-3") + kSeparator +
                Opening("WIDTH=\"2147483647%\" BORDER=-2147483648") +
                Caption("Last") + kTrailer);
}

TEST_P(TableTest, AlignmentWords) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Left));
  EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Right));
  EXPECT_EQ(Document(), kHeader +
                            "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                            "ALIGN=\"LEFT\">\n" +
                            kSeparator +
                            "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                            "ALIGN=\"RIGHT\">\n" +
                            kTrailer);
}

// Unlike a negative column count, an unknown alignment must leave the current table in use, so a
// row can still be written after the refusals.
TEST_P(TableTest, UnknownAlignmentChangesAndWritesNothing) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  log->SetColumnText(0, "a");
  log->WriteRow();
  for (int align : {-1, 3, INT_MAX}) {
    EXPECT_FALSE(
        log->BeginTable(2, "no", 1, 100, static_cast<TableAlign>(align)));
  }
  // The second row shows what survived the three refusals: one cell although two columns were
  // asked for, the text "a", and the colour #F0F0F0, which means the row alternation was not
  // restarted.
  EXPECT_TRUE(log->WriteRow()) << "the table is still current";
  EXPECT_EQ(Document(),
            kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a \n" +
                kTrailer);
}

TEST_P(TableTest, LongCaptionIsWrittenWhole) {
  // Long enough that a caption passed through a small fixed buffer would come out cut.
  const std::string caption(20000, 'c');
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, caption.c_str(), 1, 100, TableAlign::Center));
  EXPECT_EQ(Document(), kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
                            Caption(caption) + kTrailer);
}

TEST_P(TableTest, ColumnIndexMustBeWithinTheTable) {
  ASSERT_TRUE(Open());
  EXPECT_FALSE(log->SetColumnText(0, "no table yet"));
  EXPECT_FALSE(log->SetColumnWidth(0, 10, true));
  ASSERT_TRUE(log->BeginTable(3, nullptr, 1, 100, TableAlign::Center));
  // With three columns the valid indexes are 0 to 2, so -1 and 3 lie just outside. The two
  // extremes would expose a check whose arithmetic overflows.
  for (int column : {-1, 3, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(log->SetColumnText(column, "x")) << column;
    EXPECT_FALSE(log->SetColumnWidth(column, 10, true)) << column;
  }
  EXPECT_TRUE(log->SetColumnText(2, "x"));
  EXPECT_TRUE(log->SetColumnWidth(2, 10, false));
  // A table without columns is accepted but has no valid index, so even column 0, valid a moment
  // ago, is refused.
  ASSERT_TRUE(log->BeginTable(0, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->SetColumnText(0, "x"));
  EXPECT_FALSE(log->SetColumnWidth(0, 10, true));
}

// One call of SetColumnWidth and its outcome. For a refused width, the attribute is the one set
// before it.
struct WidthCase {
  int width;
  bool inPixels;
  bool accepted;
  std::string attribute;  // as written afterwards
};

TEST_P(TableTest, WidthAttribute) {
  // Each case first sets 7 pixels, so a refused width shows as this attribute instead of none.
  const std::string before = "WIDTH=\"7\"";
  // Percentages are accepted from 0 to 100, with 101 and -1 as the nearest refusals. Pixel widths
  // take any int, so -1 is refused as a percentage but written as WIDTH="-1" in pixels.
  const WidthCase cases[] = {
      {0, false, true, "WIDTH=\"0%\""},
      {100, false, true, "WIDTH=\"100%\""},
      {101, false, false, before},
      {-1, false, false, before},
      {INT_MIN, false, false, before},
      {500, true, true, "WIDTH=\"500\""},
      {-1, true, true, "WIDTH=\"-1\""},
      {INT_MIN, true, true, "WIDTH=\"-2147483648\""},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.width);
    {
      // A log of its own for each case. Its block must end before the file is read, since the
      // expected document includes the trailer.
      HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), ThreadSafe(), OpenMode::Overwrite));
      ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
      ASSERT_TRUE(log.SetColumnWidth(0, 7, true));
      EXPECT_EQ(log.SetColumnWidth(0, c.width, c.inPixels), c.accepted);
      log.SetColumnText(0, "x");
      // The font is needed to see the result: a data row without one writes no width attributes.
      const CellFont font(0, 1);
      log.WriteRow(&font, RowKind::Data);
    }
    EXPECT_EQ(testsupport::ReadFile(path),
              kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
                  "<TR ALIGN=\"CENTER\"><TD " + c.attribute +
                  " BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"1\" "
                  "COLOR=\"#000000\">x</FONT> \n" +
                  kTrailer);
  }
}

// The same two widths go through three row forms. The font row writes both, the plain row neither,
// and the spanning row only the first column's, together with the column count as COLSPAN.
TEST_P(TableTest, WidthAttributesAppearInFontAndSpanningRows) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->SetColumnWidth(0, INT_MIN, true));
  ASSERT_TRUE(log->SetColumnWidth(1, 100, false));
  log->SetColumnText(0, "a");
  log->SetColumnText(1, "b");
  const CellFont font(0, 1);
  log->WriteRow(&font, RowKind::Data);
  log->WriteRow(nullptr, RowKind::Data);
  log->WriteRow(nullptr, RowKind::Span);
  EXPECT_EQ(
      Document(),
      kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
          "<TR ALIGN=\"CENTER\">"
          "<TD WIDTH=\"-2147483648\" BGCOLOR=\"#FFFFFF\">"
          "<FONT SIZE=\"1\" COLOR=\"#000000\">a</FONT>"
          "<TD WIDTH=\"100%\" BGCOLOR=\"#FFFFFF\">"
          "<FONT SIZE=\"1\" COLOR=\"#000000\">b</FONT> \n"
          "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">a"
          "<TD BGCOLOR=\"#F0F0F0\">b \n"
          "<TR ALIGN=\"CENTER\">"
          "<TD WIDTH=\"-2147483648\" COLSPAN=\"2\" BGCOLOR=\"#80FF80\">a" +
          kTrailer);
}

// Cells open with what their column and the row's font make of them: a
// width or a font changed between rows shows from the next row on, in rows
// of the column texts and rows of texts given with the call alike.
TEST_P(TableTest, WidthsAndFontsChangedBetweenRowsShowInTheNextRow) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  // Column 1 has no width yet, so its cell in the first row keeps two spaces between TD and
  // BGCOLOR.
  ASSERT_TRUE(log->SetColumnWidth(0, 10, true));
  log->SetColumnText(0, "a");
  log->SetColumnText(1, "b");
  const CellFont small(0x000000, 1);
  const CellFont red(0xFF0000, 1);
  log->WriteRow(&small, RowKind::Data);
  // Changes the unit as well as the number: WIDTH="10" becomes WIDTH="25%" from the header row on.
  ASSERT_TRUE(log->SetColumnWidth(0, 25, false));
  ASSERT_TRUE(log->SetColumnWidth(1, 300, true));
  log->WriteRow(&small, RowKind::Header);
  const std::string_view texts[] = {"c", "d"};
  tablelog::RowStyle style;
  style.font = &red;
  // This row takes its texts from the call but its widths from the columns. It also counts in the
  // alternation: it is the third row and white, so the next one is #F0F0F0.
  log->WriteRow(texts, 2, style);
  // Writes "a" and "b" again, so the row of given texts did not replace the column texts.
  log->WriteRow(&small, RowKind::Data);
  log->WriteRow(nullptr, RowKind::Span);
  const std::string smallOpening = "<FONT SIZE=\"1\" COLOR=\"#000000\">";
  const std::string redOpening = "<FONT SIZE=\"1\" COLOR=\"#FF0000\">";
  EXPECT_EQ(
      Document(),
      kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
          "<TR ALIGN=\"CENTER\"><TD WIDTH=\"10\" BGCOLOR=\"#FFFFFF\">" +
          smallOpening + "a</FONT><TD  BGCOLOR=\"#FFFFFF\">" + smallOpening +
          "b</FONT> \n"
          "<TR ALIGN=\"CENTER\"><TH WIDTH=\"25%\" BGCOLOR=\"#F0F0F0\">" +
          smallOpening + "a</FONT><TH WIDTH=\"300\" BGCOLOR=\"#F0F0F0\">" +
          smallOpening +
          "b</FONT> \n"
          "<TR ALIGN=\"CENTER\"><TD WIDTH=\"25%\" BGCOLOR=\"#FFFFFF\">" +
          redOpening + "c</FONT><TD WIDTH=\"300\" BGCOLOR=\"#FFFFFF\">" +
          redOpening +
          "d</FONT> \n"
          "<TR ALIGN=\"CENTER\"><TD WIDTH=\"25%\" BGCOLOR=\"#F0F0F0\">" +
          smallOpening + "a</FONT><TD WIDTH=\"300\" BGCOLOR=\"#F0F0F0\">" +
          smallOpening +
          "b</FONT> \n"
          "<TR ALIGN=\"CENTER\">"
          "<TD WIDTH=\"25%\" COLSPAN=\"2\" BGCOLOR=\"#80FF80\">a" +
          kTrailer);
}

TEST_P(TableTest, NewTableStartsWithEmptyColumns) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  log->SetColumnText(0, "old");
  log->SetColumnText(1, "old");
  log->SetColumnWidth(0, 5, true);
  // The same column count as before, so columns reused without being cleared would show "old" or
  // the width of 5.
  ASSERT_TRUE(log->BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  const CellFont font(0, 1);
  // A font row would show a leftover width, which a plain row would hide.
  log->WriteRow(&font, RowKind::Header);
  EXPECT_EQ(
      Document(),
      kHeader + Opening("WIDTH=\"100%\" BORDER=1") + kSeparator +
          Opening("WIDTH=\"100%\" BORDER=1") +
          "<TR ALIGN=\"CENTER\">"
          "<TH  BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"1\" COLOR=\"#000000\"></FONT>"
          "<TH  BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"1\" COLOR=\"#000000\"></FONT> "
          "\n" +
          kTrailer);
}

TEST_P(TableTest, NullTextIsRefusedAndKeepsTheText) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->SetColumnText(0, "kept"));
  // The null pointer has to be caught before a string view is made from it, as building one from a
  // null character pointer is undefined.
  EXPECT_FALSE(log->SetColumnText(0, nullptr));
  log->WriteRow();
  EXPECT_EQ(Document(),
            kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">kept \n" +
                kTrailer);
}

// An empty view may have no characters at all; it still sets an empty text.
TEST_P(TableTest, EmptyViewEmptiesTheText) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log->SetColumnText(0, "old"));
  // A default view has a null data pointer and length zero. It counts as an empty text, unlike the
  // null pointer refused in the test above.
  EXPECT_TRUE(log->SetColumnText(0, std::string_view()));
  log->WriteRow();
  EXPECT_EQ(Document(), kHeader + Opening("WIDTH=\"100%\" BORDER=1") +
                            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"> \n" +
                            kTrailer);
}

TEST_P(TableTest, NothingWithoutAnOpenFile) {
  EXPECT_FALSE(log->BeginTable(1, "closed", 1, 100, TableAlign::Center));
  // Opening fails because overwriting can create a file but not the directory it should lie in.
  // The log must then act as if it had never been opened.
  const std::string missing = dir.File("missing/log.htm");
  ASSERT_FALSE(log->Open(missing.c_str(), ThreadSafe(), OpenMode::Overwrite));
  EXPECT_FALSE(log->BeginTable(1, "no file", 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->SetColumnText(0, "x"));
}

}  // namespace
