// What a cell shows beyond its text: its column's alignment and style, the
// alignment of numbers, the cap on its bytes; and the forms of the calls
// that take what a program holds (strings, rows of a length known at run
// time), and the name of the file a log writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::CellAlign;
using tablelog::CellFont;
using tablelog::CellValue;
using tablelog::ColumnStyle;
using tablelog::HtmlLog;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;

namespace {

// The rows `write` writes into a table of two columns of a document opened
// with `options`, unlocked and thread-safe: the rows alone, once both
// documents are found the same and whole.
std::string RowsWritten(OpenOptions options,
                        const std::function<void(HtmlLog&)>& write) {
  // Indexed by the bool of the loop below: rows[0] holds the unlocked log's rows, rows[1] the
  // thread-safe one's.
  std::string rows[2];
  for (bool threadSafe : {false, true}) {
    testsupport::TempDir dir;
    const std::string path = dir.File("cells.htm");
    options.threadSafe = threadSafe;
    HtmlLog log;
    // ASSERT_ macros return nothing and so do not compile in a function that gives back a string;
    // a failure is added by hand and an empty string returned.
    if (!log.Open(path.c_str(), options) ||
        !log.BeginTable(2, nullptr, 1, 100, TableAlign::Center)) {
      ADD_FAILURE() << "not opened";
      return "";
    }
    // An ASSERT_ that fails inside `write` leaves just that callback. The document is still closed
    // and compared, so the rows it did not write show up as a second failure.
    write(log);
    // The log is closed before the file is read, since the check below wants the document to end
    // in kTrailer.
    EXPECT_TRUE(log.Close());
    const std::string document = testsupport::ReadFile(path);
    const std::string frame = kHeader + kTable;
    // The order of the three tests matters: the start is compared first, then the size, and the
    // size keeps the subtractions here and below from wrapping round on a document too short to
    // hold both frame and trailer.
    if (document.rfind(frame, 0) != 0 ||
        document.size() < frame.size() + kTrailer.size() ||
        document.substr(document.size() - kTrailer.size()) != kTrailer) {
      ADD_FAILURE() << "not a whole document:\n" << document;
      return "";
    }
    // What is left between frame and trailer, with every space and line end as the log wrote it.
    rows[threadSafe] = document.substr(
        frame.size(), document.size() - frame.size() - kTrailer.size());
  }
  EXPECT_EQ(rows[1], rows[0]) << "thread-safe and unlocked differ";
  return rows[0];
}

// Options whose header is kHeader: the positional Open's, with numbers
// aligned or not and texts escaped or not.
OpenOptions Options(bool alignNumbers, bool escape = false) {
  OpenOptions options = testsupport::FirstDocumentOptions();
  options.alignNumbers = alignNumbers;
  options.escapeTexts = escape;
  return options;
}

// One case: the document's options, the calls that write into its open table of two columns, and
// the exact bytes those calls must leave there.
struct CellCase {
  // Becomes the last part of the test's name, so it holds letters and digits alone and is not used
  // twice in one suite.
  const char* name;
  OpenOptions options;
  // Runs twice, on an unlocked and on a thread-safe log, so it must not keep state from one run to
  // the next.
  std::function<void(HtmlLog&)> write;
  std::string rows;
};

// googletest finds this by the argument's type and prints the name for a failed case; without it
// the message would show the struct's raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

// Shared by the three suites below, Align, Preformatted and Cap, which differ in their cases
// alone.
class CellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTest, WritesTheRowsBytes) {
  EXPECT_EQ(RowsWritten(GetParam().options, GetParam().write), GetParam().rows);
}

// Written as SIZE="2" COLOR="#102030" in the rows expected below. It stands outside the functions,
// so the lambdas use it without a capture and its address holds for as long as a RowStyle points
// to it.
const CellFont kFont(0x102030, 2);

// Writes one row from a list and expects the log to take it. The list may be shorter than the
// table, even empty: the missing cells are then written empty.
void WriteGiven(HtmlLog& log, std::initializer_list<CellValue> cells,
                RowKind kind = RowKind::Data, const CellFont* font = nullptr) {
  RowStyle style;
  style.kind = kind;
  style.font = font;
  EXPECT_TRUE(log.WriteRow(cells, style));
}

// Each form of row, with a column aligned, numbers aligned, or the row's
// own alignment.
INSTANTIATE_TEST_SUITE_P(
    Align, CellTest,
    ::testing::Values(
        CellCase{"GivenCells", Options(false),
                 [](HtmlLog& log) {
                   // Columns count from zero, so this is the second cell. The setting belongs to
                   // the column and holds for the header row's TH as well as for the data row's
                   // TD.
                   ASSERT_TRUE(log.SetColumnAlign(1, CellAlign::Right));
                   WriteGiven(log, {"a", "b"});
                   WriteGiven(log, {"h", "i"}, RowKind::Header);
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
                 "<TD ALIGN=\"RIGHT\" BGCOLOR=\"#FFFFFF\">b \n"
                 "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#F0F0F0\">h"
                 "<TH ALIGN=\"RIGHT\" BGCOLOR=\"#F0F0F0\">i \n"},
        CellCase{"ColumnTexts", Options(false),
                 [](HtmlLog& log) {
                   // The same setting reached through the other form of row: the texts are set
                   // column by column, and WriteRow without arguments writes them.
                   ASSERT_TRUE(log.SetColumnAlign(0, CellAlign::Left));
                   ASSERT_TRUE(log.SetColumnText(0, "a"));
                   ASSERT_TRUE(log.SetColumnText(1, "b"));
                   EXPECT_TRUE(log.WriteRow());
                 },
                 "<TR ALIGN=\"CENTER\"><TD ALIGN=\"LEFT\" BGCOLOR=\"#FFFFFF\">a"
                 "<TD BGCOLOR=\"#FFFFFF\">b \n"},
        CellCase{"FontAndWidth", Options(false),
                 [](HtmlLog& log) {
                   // Comes out as WIDTH="20", without the percent sign a table's width gets, and
                   // before the ALIGN. The cell beside it has neither, and with a font its tag
                   // keeps two spaces after TD; the comparison is by bytes, so those spaces count.
                   ASSERT_TRUE(log.SetColumnWidth(1, 20, true));
                   ASSERT_TRUE(log.SetColumnAlign(1, CellAlign::Center));
                   WriteGiven(log, {"a", "b"}, RowKind::Data, &kFont);
                 },
                 "<TR ALIGN=\"CENTER\"><TD  BGCOLOR=\"#FFFFFF\">"
                 "<FONT SIZE=\"2\" COLOR=\"#102030\">a</FONT>"
                 "<TD WIDTH=\"20\" ALIGN=\"CENTER\" BGCOLOR=\"#FFFFFF\">"
                 "<FONT SIZE=\"2\" COLOR=\"#102030\">b</FONT> \n"},
        CellCase{"SpanTakesColumnZeros", Options(false),
                 [](HtmlLog& log) {
                   // The two columns are aligned differently so that the result tells which one a
                   // spanning cell follows: ALIGN is LEFT, column zero's.
                   ASSERT_TRUE(log.SetColumnAlign(0, CellAlign::Left));
                   ASSERT_TRUE(log.SetColumnAlign(1, CellAlign::Right));
                   // A spanning row ends right after its text or its closing FONT tag, without the
                   // space and line end that close the other rows.
                   WriteGiven(log, {"s"}, RowKind::Span);
                   WriteGiven(log, {"s"}, RowKind::Span, &kFont);
                 },
                 "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" ALIGN=\"LEFT\" "
                 "BGCOLOR=\"#80FF80\">s"
                 "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"2\" ALIGN=\"LEFT\" "
                 "BGCOLOR=\"#80FF80\"><FONT SIZE=\"2\" COLOR=\"#102030\">s"
                 "</FONT>"},
        CellCase{
            "NumbersStandRight", Options(true),
            [](HtmlLog& log) {
              // The alignment goes by the type of the value and not by its column: 42 stands right
              // in the second column here, and -1.5 in the first column of the next row.
              WriteGiven(log, {"a", 42});
              WriteGiven(log, {-1.5, "b"}, RowKind::Data, &kFont);
            },
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
            "<TD ALIGN=\"RIGHT\" BGCOLOR=\"#FFFFFF\">42 \n"
            "<TR ALIGN=\"CENTER\"><TD  ALIGN=\"RIGHT\" BGCOLOR=\"#F0F0F0\">"
            "<FONT SIZE=\"2\" COLOR=\"#102030\">-1.5</FONT>"
            "<TD  BGCOLOR=\"#F0F0F0\">"
            "<FONT SIZE=\"2\" COLOR=\"#102030\">b</FONT> \n"},
        CellCase{
            "ColumnOverNumbers", Options(true),
            [](HtmlLog& log) {
              // A column's own alignment wins over that of numbers: 8 is written LEFT, while 7, in
              // a column without a setting, still goes RIGHT.
              ASSERT_TRUE(log.SetColumnAlign(1, CellAlign::Left));
              WriteGiven(log, {7, 8});
            },
            "<TR ALIGN=\"CENTER\"><TD ALIGN=\"RIGHT\" BGCOLOR=\"#FFFFFF\">7"
            "<TD ALIGN=\"LEFT\" BGCOLOR=\"#FFFFFF\">8 \n"},
        CellCase{
            "RowAlign",
            [] {
              // A lambda called on the spot, so that one more option can be changed in the middle
              // of the list of cases.
              OpenOptions options = Options(false);
              // Changes the ALIGN of the TR tag alone; the cells, the spanning one too, carry no
              // ALIGN of their own.
              options.rowAlign = CellAlign::Left;
              return options;
            }(),
            [](HtmlLog& log) {
              WriteGiven(log, {"a", "b"});
              WriteGiven(log, {"s"}, RowKind::Span);
            },
            "<TR ALIGN=\"LEFT\"><TD BGCOLOR=\"#FFFFFF\">a"
            "<TD BGCOLOR=\"#FFFFFF\">b \n"
            "<TR ALIGN=\"LEFT\"><TD  COLSPAN=\"2\" BGCOLOR=\"#80FF80\">s"}),
    [](const auto& info) { return std::string(info.param.name); });

// A preformatted column keeps every space, tab and line of its texts, in a
// fixed-width font; the other column stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Preformatted, CellTest,
    ::testing::Values(
        CellCase{"IndentAndLines", Options(false, true),
                 [](HtmlLog& log) {
                   // Four leading spaces become four &nbsp;, the two between x and y a plain space
                   // and one &nbsp;, and the pair \r\n a single <BR>. The first column holds two
                   // spaces as well and keeps them as they are.
                   ASSERT_TRUE(
                       log.SetColumnStyle(1, ColumnStyle::Preformatted));
                   WriteGiven(log, {"a  b", "    at f()\r\n  x  y <z>"});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a  b"
                 "<TD BGCOLOR=\"#FFFFFF\"><TT>&nbsp;&nbsp;&nbsp;&nbsp;at f()"
                 "<BR>&nbsp;&nbsp;x &nbsp;y &lt;z&gt;</TT> \n"},
        CellCase{"TabsToTheNextEighth", Options(false, true),
                 [](HtmlLog& log) {
                   ASSERT_TRUE(
                       log.SetColumnStyle(0, ColumnStyle::Preformatted));
                   // Tab stops are counted in characters and start again on each line. After abc
                   // the tab fills columns 3 to 7, five in all: a space and four &nbsp;. The tab
                   // that opens the second line fills eight. The e acute is two bytes but one
                   // column, so the next tab goes from 9 to 16, seven wide.
                   ASSERT_TRUE(log.SetColumnText(0, "abc\td\n\t\xC3\xA9\tz"));
                   EXPECT_TRUE(log.WriteRow());
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><TT>abc "
                 "&nbsp;&nbsp;&nbsp;&nbsp;d<BR>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                 "&nbsp;&nbsp;&nbsp;\xC3\xA9 &nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                 "&nbsp;z</TT><TD BGCOLOR=\"#FFFFFF\"> \n"},
        CellCase{
            "ControlBytesAsTheirPictures", Options(false, true),
            [](HtmlLog& log) {
              ASSERT_TRUE(log.SetColumnStyle(0, ColumnStyle::Preformatted));
              // The length is given because the text has a zero byte in it, where a plain literal
              // would end: 5 bytes up to the m, 2 spaces, 3 letters, the bytes 07 and 00, and the
              // x make 13. Each control byte turns into the character at U+2400 plus its value, so
              // 1B becomes U+241B; the [31m after it stays as text.
              WriteGiven(log, {std::string_view("\x1B[31m  red\x07\0x", 13)});
            },
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><TT>"
            "\xE2\x90\x9B[31m &nbsp;red\xE2\x90\x87\xE2\x90\x80x</TT>"
            "<TD BGCOLOR=\"#FFFFFF\"> \n"},
        CellCase{"WithAlignAndFont", Options(false, true),
                 [](HtmlLog& log) {
                   ASSERT_TRUE(
                       log.SetColumnStyle(0, ColumnStyle::Preformatted));
                   // Alignment and font work together with the style: TT stands inside FONT. The
                   // second cell was not given, yet the row's font is still written around its
                   // empty text.
                   ASSERT_TRUE(log.SetColumnAlign(0, CellAlign::Left));
                   WriteGiven(log, {" 1"}, RowKind::Data, &kFont);
                 },
                 "<TR ALIGN=\"CENTER\"><TD  ALIGN=\"LEFT\" BGCOLOR=\"#FFFFFF\">"
                 "<FONT SIZE=\"2\" COLOR=\"#102030\"><TT>&nbsp;1</TT></FONT>"
                 "<TD  BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"2\" COLOR=\"#102030\">"
                 "</FONT> \n"},
        CellCase{"EmptyTextIsAnEmptyCell", Options(false, true),
                 [](HtmlLog& log) {
                   ASSERT_TRUE(
                       log.SetColumnStyle(0, ColumnStyle::Preformatted));
                   // Three ways to an empty cell in the preformatted column: an empty text given,
                   // a column text that was never set, and no cell given at all. None of them
                   // writes an empty pair of TT tags.
                   WriteGiven(log, {"", "given"});
                   EXPECT_TRUE(log.WriteRow());  // the column texts
                   WriteGiven(log, {});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">"
                 "<TD BGCOLOR=\"#FFFFFF\">given \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">"
                 "<TD BGCOLOR=\"#F0F0F0\"> \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">"
                 "<TD BGCOLOR=\"#FFFFFF\"> \n"},
        CellCase{"CutToNothingKeepsItsNote",
                 [] {
                   OpenOptions options = Options(false, true);
                   // The cap falls inside the only character, two bytes long, so the cut goes back
                   // to the start and keeps nothing. The note still counts both bytes, and since
                   // the cell now has something to show it gets its TT tags.
                   options.maxCellBytes = 1;
                   return options;
                 }(),
                 [](HtmlLog& log) {
                   ASSERT_TRUE(
                       log.SetColumnStyle(0, ColumnStyle::Preformatted));
                   WriteGiven(log, {"\xC3\xA9"});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">"
                 "<TT> [2 bytes left out]</TT><TD BGCOLOR=\"#FFFFFF\"> \n"},
        CellCase{"CallersMarkupKeepsItsSpaces", Options(false, false),
                 [](HtmlLog& log) {
                   // With escaping off the text is the caller's HTML: turning its spaces into
                   // &nbsp; could change the inside of a tag, so the text is passed on as it is
                   // and just wrapped in TT.
                   ASSERT_TRUE(
                       log.SetColumnStyle(0, ColumnStyle::Preformatted));
                   WriteGiven(log, {"<B>  x</B>", "y"});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><TT><B>  x</B>"
                 "</TT><TD BGCOLOR=\"#FFFFFF\">y \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cap is in bytes of the text as the caller gives it, before escaping; the note that follows a
// cut text comes on top of it.
OpenOptions Capped(std::size_t bytes, bool escape) {
  OpenOptions options = Options(false, escape);
  options.maxCellBytes = bytes;
  return options;
}

// A text longer than the cap is cut at the start of a character and says
// how much was left out, as a given text and as a column's.
INSTANTIATE_TEST_SUITE_P(
    Cap, CellTest,
    ::testing::Values(
        CellCase{"Ascii", Capped(5, false),
                 [](HtmlLog& log) {
                   // Eight bytes under a cap of 5 keep five and report 3; a text of exactly five
                   // bytes is whole and has no note.
                   WriteGiven(log, {"abcdefgh", "abcde"});
                   ASSERT_TRUE(log.SetColumnText(0, "abcdefgh"));
                   EXPECT_TRUE(log.WriteRow());
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">abcde [3 bytes "
                 "left out]<TD BGCOLOR=\"#FFFFFF\">abcde \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">abcde [3 bytes "
                 "left out]<TD BGCOLOR=\"#F0F0F0\"> \n"},
        CellCase{"InsideACharacter", Capped(5, true),
                 [](HtmlLog& log) {
                   // An e acute across bytes 4 and 5, a four-byte emoji
                   // across bytes 3 to 6.
                   WriteGiven(log, {"abcd\xC3\xA9", "abc\xF0\x9F\x98\x80"});
                   // The cap of 5 falls inside the emoji, so the cut moves back to byte 3: abc is
                   // kept and the emoji's 4 bytes are reported, the same as for the given text
                   // above.
                   ASSERT_TRUE(log.SetColumnText(1, "abc\xF0\x9F\x98\x80"));
                   EXPECT_TRUE(log.WriteRow());
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">abcd [2 bytes "
                 "left out]<TD BGCOLOR=\"#FFFFFF\">abc [4 bytes left out] \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">"
                 "<TD BGCOLOR=\"#F0F0F0\">abc [4 bytes left out] \n"},
        CellCase{
            "OnTheLastByteOfACharacter", Capped(6, true),
            [](HtmlLog& log) {
              // The cap on the last byte of an emoji across bytes 3
              // to 6; a text of six bytes is not cut.
              WriteGiven(log, {"abc\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80"});
              // Seven bytes under a cap of 6: a single byte is over, but cutting there would split
              // the emoji, so all 4 of its bytes go.
              ASSERT_TRUE(log.SetColumnText(0, "abc\xF0\x9F\x98\x80"));
              EXPECT_TRUE(log.WriteRow());
            },
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">abc [4 bytes "
            "left out]<TD BGCOLOR=\"#FFFFFF\">ab\xF0\x9F\x98\x80 \n"
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">abc [4 bytes "
            "left out]<TD BGCOLOR=\"#F0F0F0\"> \n"},
        CellCase{
            "IllFormedAtTheCut", Capped(5, true),
            [](HtmlLog& log) {
              // Continuation bytes alone, which the cut cannot take
              // back to a first byte, and a sequence that was cut
              // short before: each a U+FFFD as it would be uncut. A
              // byte alone after a whole emoji leaves it whole.
              WriteGiven(log, {"a\x80\x80\x80\x80\x80"
                               "b",
                               "ab\xE2\x82xyz"});
              // Six bytes: x, an emoji in bytes 1 to 4, and a lone continuation byte at 5, where
              // the cut falls. The character before the cut is complete, so nothing more is taken
              // back and 1 byte is reported. The note says "bytes" for one as well.
              ASSERT_TRUE(log.SetColumnText(0, "x\xF0\x9F\x98\x80\x80"));
              EXPECT_TRUE(log.WriteRow());
            },
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD [2 bytes left "
            "out]<TD BGCOLOR=\"#FFFFFF\">ab\xEF\xBF\xBDx [2 bytes left out] \n"
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">x\xF0\x9F\x98\x80 "
            "[1 bytes left out]<TD BGCOLOR=\"#F0F0F0\"> \n"},
        CellCase{"RowsOfSeveralThreads", Capped(3, false),
                 [](HtmlLog& log) {
                   // On a thread-safe log the rows after the second
                   // thread's pass the gate.
                   WriteGiven(log, {"abcdef", "xyz"});
                   // Joined before the next row is written, so that no two rows are written at
                   // once: the order is fixed, and the unlocked log can run the same case.
                   std::thread second([&log] {
                     WriteGiven(log, {"abcdef", "xyz"});
                   });
                   second.join();
                   WriteGiven(log, {"abcdef", "xyz"});
                   WriteGiven(log, {"abcdef", "xyz"});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">abc [3 bytes "
                 "left out]<TD BGCOLOR=\"#FFFFFF\">xyz \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">abc [3 bytes "
                 "left out]<TD BGCOLOR=\"#F0F0F0\">xyz \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">abc [3 bytes "
                 "left out]<TD BGCOLOR=\"#FFFFFF\">xyz \n"
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">abc [3 bytes "
                 "left out]<TD BGCOLOR=\"#F0F0F0\">xyz \n"},
        CellCase{"CutBeforeEscaping", Capped(2, true),
                 [](HtmlLog& log) {
                   // The cut counts the four bytes given, not the sixteen they become: two are
                   // kept and escaped whole, and no entity is split. A number is not cut, though
                   // 123456 is longer than the cap of 2.
                   WriteGiven(log, {"<<<<", 123456});
                 },
                 "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">&lt;&lt; [2 "
                 "bytes left out]<TD BGCOLOR=\"#FFFFFF\">123456 \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A row whose length the program knows only when it runs writes what the
// same list of cells writes.
TEST(CellRow, OfARunTimeLengthWritesWhatItsListWrites) {
  const std::string name = "worker";
  const auto fromVector = RowsWritten(Options(true), [&](HtmlLog& log) {
    // Built inside the callback because the erase below changes it and the callback runs once for
    // each kind of log.
    std::vector<CellValue> cells = {name, 3, 0.25};
    // The count decides, not the vector: 0.25, the third cell, is not written by this call.
    EXPECT_TRUE(log.WriteRow(cells.data(), 2));
    // Moves 3 into the first column and 0.25 into the second, so the next row is two numbers and
    // both stand right.
    cells.erase(cells.begin());
    EXPECT_TRUE(log.WriteRow(cells.data(), cells.size()));
    EXPECT_FALSE(log.WriteRow(cells.data(), 3)) << "more cells than columns";
    // The cast makes this a text cell whose pointer is null, which the log answers by refusing the
    // whole row.
    const CellValue nullText(static_cast<const char*>(nullptr));
    EXPECT_FALSE(log.WriteRow(&nullText, 1));
  });
  // Two rows for four calls: a refused row leaves no bytes behind.
  EXPECT_EQ(fromVector,
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">worker"
            "<TD ALIGN=\"RIGHT\" BGCOLOR=\"#FFFFFF\">3 \n"
            "<TR ALIGN=\"CENTER\"><TD ALIGN=\"RIGHT\" BGCOLOR=\"#F0F0F0\">3"
            "<TD ALIGN=\"RIGHT\" BGCOLOR=\"#F0F0F0\">0.25 \n");
}

// Rows of several threads keep their columns' alignment and style: on a
// thread-safe log the rows of a second thread would otherwise pass the gate
// without the columns.
TEST(CellRow, ColumnsHoldForTheRowsOfSeveralThreads) {
  const std::string rows = RowsWritten(Options(false, true), [](HtmlLog& log) {
    ASSERT_TRUE(log.SetColumnAlign(0, CellAlign::Right));
    ASSERT_TRUE(log.SetColumnStyle(1, ColumnStyle::Preformatted));
    for (int i = 0; i < 3; ++i) {
      // A new thread each turn, joined at once, so its row and the first thread's take turns in a
      // known order.
      std::thread writer([&log] { WriteGiven(log, {"a", " b"}); });
      writer.join();
      WriteGiven(log, {"a", " b"});
    }
  });
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    // Six rows, two for each turn of the loop. The colours alternate over the rows of both threads
    // together, starting with white.
    const std::string colour = i % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
    expected += "<TR ALIGN=\"CENTER\"><TD ALIGN=\"RIGHT\" BGCOLOR=\"" + colour +
                "\">a<TD BGCOLOR=\"" + colour + "\"><TT>&nbsp;b</TT> \n";
  }
  EXPECT_EQ(rows, expected);
}

// Titles and captions of any string type, from temporaries and from views
// that do not end where their bytes do.
TEST(CellStrings, TitleAndCaptionFromTemporariesAndViews) {
  testsupport::TempDir dir;
  const std::string path = dir.File("strings.htm");
  // The first seven characters are used below as a view. No zero byte follows them, so code that
  // read on to one would show the rest of the sentence.
  const std::string_view longer = "Nightly build, and more";
  HtmlLog log;
  // The joined string is gone once this statement ends, but the title must still be right in the
  // finished file.
  ASSERT_TRUE(log.Open(path.c_str(), false, tablelog::OpenMode::Overwrite,
                       std::string("Nightly ") + "build"));
  ASSERT_TRUE(
      log.BeginTable(1, std::string("Stage ") + "1", 0, 50, TableAlign::Left));
  // Starting a table while another is open ends the open one, hence the </TABLE><br> between them
  // in the expected text.
  ASSERT_TRUE(log.BeginTable(1, longer.substr(0, 7), 0, 50, TableAlign::Left));
  // A null caption leaves out the CAPTION element altogether, unlike the empty ones further down.
  ASSERT_TRUE(log.BeginTable(1, nullptr, 0, 50, TableAlign::Left));
  ASSERT_TRUE(log.Close());
  const std::string table =
      "<TABLE WIDTH=\"50%\" BORDER=0 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n";
  const std::string caption = "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">";
  const std::string captionEnd = "</FONT></CAPTION>\n";
  std::string header = kHeader;
  // Works on a copy of kHeader; 8 is the length of "HTML Log".
  header.replace(header.find("HTML Log"), 8, "Nightly build");
  EXPECT_EQ(testsupport::ReadFile(path),
            header + table + caption + "Stage 1" + captionEnd +
                "</TABLE><br>\n" + table + caption + "Nightly" + captionEnd +
                "</TABLE><br>\n" + table + kTrailer);

  OpenOptions options = testsupport::FirstDocumentOptions();
  options.title = longer.substr(0, 7);
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.Close());
  // The closing tag is part of what is searched for, so a title that ran past the end of its view
  // would not match.
  EXPECT_NE(testsupport::ReadFile(path).find("<TITLE>Nightly</TITLE>"),
            std::string::npos);

  // An empty view is a text, not none: an empty title and caption.
  options.title = std::string_view();
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.BeginTable(1, std::string_view(), 0, 50, TableAlign::Left));
  ASSERT_TRUE(log.BeginTable(1, std::string(), 0, 50, TableAlign::Left));
  ASSERT_TRUE(log.Close());
  // Starts from kHeader afresh: the copy above no longer contains "HTML Log", and replace would
  // throw on the position find gives for that.
  header = kHeader;
  header.replace(header.find("HTML Log"), 8, "");
  EXPECT_EQ(testsupport::ReadFile(path), header + table + caption + captionEnd +
                                             "</TABLE><br>\n" + table +
                                             caption + captionEnd + kTrailer);
}

// FileName is the name each form of Open was given, a part's own, and
// nothing for a stream.
TEST(CellFileName, IsTheNameOfEachFormOfOpen) {
  testsupport::TempDir dir;
  HtmlLog log;
  // A log that was never opened has an empty name.
  EXPECT_EQ(log.FileName(), "");
  const std::string narrow = dir.File("narrow.htm");
  ASSERT_TRUE(log.Open(narrow.c_str(), OpenOptions()));
  EXPECT_EQ(log.FileName(), narrow);
  const std::filesystem::path path = dir.Path() / "path.htm";
  // The log is still open on the file before; opening it again is enough to change the name.
  ASSERT_TRUE(log.Open(path, false, tablelog::OpenMode::Overwrite));
  EXPECT_EQ(log.FileName(), path.string());
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(log.OpenStream(stream, OpenOptions()));
  EXPECT_EQ(log.FileName(), "");
  // The log is closed first, while the stream is still open; closing the stream itself is left to
  // the test.
  ASSERT_TRUE(log.Close());
  std::fclose(stream);

  OpenOptions parts;
  parts.partBytes = 700;
  const std::string run = dir.File("run.htm");
  ASSERT_TRUE(log.Open(run.c_str(), parts));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));
  // The first part bears the name that was given, without a number.
  EXPECT_EQ(log.FileName(), run);
  while (log.FileName() == run) ASSERT_TRUE(log.WriteRow({"row of a part"}));
  // The loop stops at the first change of name, so this is the second part: its number goes in
  // before the extension.
  EXPECT_EQ(log.FileName(), dir.File("run.2.htm"));
  ASSERT_TRUE(log.Close());
}

// While other threads' rows start part after part, each name FileName gives
// is whole, one of the parts', and stays the caller's.
TEST(CellFileName, IsWholeWhileThreadsStartParts) {
  testsupport::TempDir dir;
  HtmlLog log;
  OpenOptions options;
  options.threadSafe = true;
  // Small parts make the name change often while it is being read. The test looks at names alone
  // and does not open the files.
  options.partBytes = 600;
  options.keepParts = 2;
  const std::string run = dir.File("run.htm");
  ASSERT_TRUE(log.Open(run.c_str(), options));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));
  // The reader reads until the writers end, and they write until it has
  // seen a part's name, however the threads are scheduled; the most rows
  // they write bound the test where it never does.
  std::atomic<bool> partSeen{false};
  // Must equal the number of threads started below, since the reader's loop ends when this count
  // reaches zero.
  std::atomic<int> writersLeft{2};
  std::vector<std::thread> writers;
  for (int i = 0; i < 2; ++i) {
    writers.emplace_back([&] {
      // Each writer writes at least 3000 rows, then goes on until the reader has seen a part's
      // name, and stops at 200000 in any case.
      for (int row = 0; row < 200000 && (row < 3000 || !partSeen); ++row) {
        // Leaves the loop and not the lambda: an ASSERT_ here would return past the countdown
        // below, and the reader would wait for ever.
        if (!log.WriteRow({"a row that soon fills a part"})) break;
      }
      --writersLeft;
    });
  }
  const std::string stem = dir.File("run.");
  const auto isPartName = [&stem](const std::string& name) {
    // At least one character must stand between "run." and ".htm", which also keeps the positions
    // used here and below in range. The first part's run.htm is too short to pass.
    if (name.size() <= stem.size() + 4 ||
        name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - 4, 4, ".htm") != 0) {
      return false;
    }
    const std::string number =
        name.substr(stem.size(), name.size() - 4 - stem.size());
    // For run.12.htm the middle is 12 and passes; a name mixed from two others would leave
    // something that is not a digit, or a wrong start or end.
    return number.find_first_not_of("0123456789") == std::string::npos;
  };
  // Counts the reads that gave a part's name, not the different names.
  int seen = 0;
  std::string wrong;
  // Stops at the first wrong name, which is kept for the message. The writers still come to an end
  // by their limit of rows.
  while (writersLeft > 0 && wrong.empty()) {
    const std::string name = log.FileName();
    if (name == run) continue;
    ++seen;
    // Lets the writers stop once they have their 3000 rows.
    partSeen = true;
    if (!isPartName(name)) wrong = name;
  }
  // Comes before the log is closed, and before the vector goes: destroying a thread that was not
  // joined ends the program.
  for (std::thread& writer : writers) writer.join();
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(wrong, "") << "a name that is no part's";
  EXPECT_GT(seen, 0) << "no part was started while the names were read";
}

}  // namespace
