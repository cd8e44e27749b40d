// Plain rows, composed from their ready-made heads, against the row
// composer's bytes for the same rows.
#include "detail/markup/plain_row.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "detail/markup/row_composer.h"
#include "tablelog/cell_value.h"

using tablelog::CellFont;
using tablelog::CellValue;
using tablelog::RgbColor;
using tablelog::detail::AlignedCellHeads;
using tablelog::detail::FontCellHeads;
using tablelog::detail::FontOpening;
using tablelog::detail::MadeRowHeads;
using tablelog::detail::Markup;
using tablelog::detail::PlainRowComposer;
using tablelog::detail::RowCells;
using tablelog::detail::RowComposer;
using tablelog::detail::SpanCellHead;
using tablelog::detail::SpanHead;
using tablelog::detail::TableColumn;

namespace {

// The test of the columns' texts spells these two out as #F0F0F0 and #FFFFFF in its literal rows,
// so a change here must be made there too.
constexpr std::uint32_t kEven = 0xFFFFFF;
constexpr std::uint32_t kOdd = 0xF0F0F0;

// An aggregate filled by position in kCases: a new field belongs at the end, with a default, or
// the values of the existing cases shift into the wrong fields.
struct Case {
  const char* name;
  std::vector<std::string> texts;
  // May exceed the number of texts, which is how the cases with missing texts are made.
  std::size_t cellCount;
  bool header = false;
  bool odd = false;
  bool escape = false;
  // Only the even colour varies by case; odd rows are composed with kOdd throughout.
  std::uint32_t evenColor = kEven;
  std::string_view opening = Markup::kRowOpening;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// rather than the raw bytes of the struct.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// The views point into the given strings, which must outlive them; a temporary vector passed here
// would leave them dangling.
std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The row as the general composer writes it.
std::string Composed(const Case& row, std::uint32_t background,
                     const std::vector<std::string_view>& texts) {
  RowCells cells;
  cells.header = row.header;
  // Here the cell count travels inside the cells, while the plain composer takes it as an argument
  // of its own.
  cells.columnCount = int(row.cellCount);
  cells.givenTexts = true;
  cells.texts = texts.data();
  cells.textCount = texts.size();
  cells.escape = row.escape;
  cells.rowOpening = row.opening;
  RowComposer composer;
  // EXPECT rather than ASSERT, as GoogleTest's ASSERT macros return without a value and so cannot
  // stand in a function that returns a string.
  EXPECT_TRUE(composer.Compose(cells, background));
  // The bytes are copied into the returned string, since the composer that holds them ends with
  // this function.
  return {composer.Data(), composer.Size()};
}

// The result holds a pointer to the vector's array, so the vector must stay alive and unchanged
// while the cells are in use. The column count is left alone: callers that need it for the general
// composer set it themselves.
RowCells CellsOf(const std::vector<std::string_view>& texts,
                 bool escape = false, bool header = false) {
  RowCells cells;
  cells.header = header;
  cells.givenTexts = true;
  cells.texts = texts.data();
  cells.textCount = texts.size();
  cells.escape = escape;
  return cells;
}

// The row composed with `room` bytes, in memory that goes on past them,
// where the bytes past `room` must stay as they were.
std::string Plain(const PlainRowComposer& composer, const RowCells& cells,
                  std::size_t cellCount, bool odd, std::size_t room,
                  const TableColumn* columns = nullptr) {
  // The composer is told of `room` bytes only, while the string really has 64 more. A write a
  // little too far therefore lands in owned memory, where it can be seen as a changed '#'.
  constexpr std::size_t kGuard = 64;
  std::string out(room + kGuard, '#');
  const char* end =
      composer.Compose(cells, columns, cellCount, odd, out.data(), room);
  // Checked before the null return, so that a row turned down must also have left the bytes past
  // its room alone.
  EXPECT_EQ(out.substr(room), std::string(kGuard, '#'));
  // No composed row can be mistaken for this marker, as a row begins with its <TR opening.
  if (end == nullptr) return "(none)";
  EXPECT_LE(end, out.data() + room);
  return out.substr(0, std::size_t(end - out.data()));
}

// The names become test names with every character but letters and digits turned into '_', so two
// names must still differ after that, as GoogleTest wants them unique within a suite.
const Case kCases[] = {
    {"three short texts", {"aaaaaaaaaa", "bb", "ccccc"}, 3},
    {"an odd row", {"one", "two"}, 2, false, true},
    {"a header row", {"Time", "Message"}, 2, true},
    {"an odd header row", {"Time", "Message"}, 2, true, true},
    {"fewer texts than cells", {"only"}, 4},
    {"no texts at all", {}, 3},
    {"empty texts", {"", "", ""}, 3},
    {"texts of every short length",
     {"a", "ab", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghijklmnop",
      "abcdefghijklmnopq"},
     8},
    {"a long text", {std::string(300, 'x'), "y"}, 2},
    {"escaped, nothing to escape",
     {"plain text", "0123456789abcdef"},
     2,
     false,
     false,
     true},
    {"escaped entities and breaks",
     {"a<b>&\"c'", "line\nnext\r\nlast", std::string(20, '&'), "\x01\x7F"},
     4,
     false,
     true,
     true},
    {"unescaped markup kept", {"<b>bold</b>", "a&b"}, 2},
    {"a colour of seven digits", {"x"}, 1, false, false, false, 0x1234567},
    {"a colour of eight digits", {"x", "y"}, 2, true, false, false, 0xFEDCBA98},
    {"a row that stands left",
     {"left"},
     1,
     false,
     true,
     false,
     kEven,
     Markup::kRowOpeningLeft},
};

// Empty, as it only carries the Case parameter to the test body.
class PlainRowTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlainRowTest, WritesTheComposersBytes) {
  const Case& row = GetParam();
  PlainRowComposer composer;
  composer.Make(row.opening, row.evenColor, kOdd);
  const std::vector<std::string_view> texts = Views(row.texts);
  // The reference gets one colour, already chosen by parity, whereas the plain composer is made
  // with both and picks by its `odd` argument.
  const std::string expected =
      Composed(row, row.odd ? kOdd : row.evenColor, texts);
  const RowCells cells = CellsOf(texts, row.escape, row.header);
  // The least room in which an unescaped row is accepted: its bytes plus the slack. The case "an
  // odd row" takes 19 bytes of opening, two heads of 22, two texts of 3 and the closing space and
  // newline, 71 in all, so it must pass with 71 + kSlack and be turned down with one less.
  const std::size_t needed = expected.size() + PlainRowComposer::kSlack;
  // The extra 4096 bytes leave the cases that escape room for more than their actual growth.
  EXPECT_EQ(Plain(composer, cells, row.cellCount, row.odd, needed + 4096),
            expected);
  // A cell that escapes needs room for its text however much it grows.
  if (!row.escape) {
    EXPECT_EQ(Plain(composer, cells, row.cellCount, row.odd, needed), expected);
  }
  // Holds for escaped rows too: they may ask for more room than their bytes and the slack, but
  // must not accept less.
  EXPECT_EQ(Plain(composer, cells, row.cellCount, row.odd, needed - 1),
            "(none)");
}

// The generator is needed because GoogleTest allows only letters, digits and underscores in these
// names: "an odd row" becomes "an_odd_row".
INSTANTIATE_TEST_SUITE_P(Rows, PlainRowTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             // The cast matters: std::isalnum is undefined for a negative value,
                             // which a plain char can hold.
                             name += std::isalnum(static_cast<unsigned char>(c))
                                         ? c
                                         : '_';
                           }
                           return name;
                         });

// Rows in a highlight of their own, data and header, against the
// composer's in that colour: colours taken in turn and again, as a log's
// levels take theirs, each row in its own.
TEST(PlainRow, WritesRowsInTheirHighlight) {
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  // Lives across the whole loop, so that heads made for one colour are still around when the next
  // is asked for; a fresh one in each round would not test that.
  MadeRowHeads made;
  const std::vector<std::string> given = {"warn", "a<b>&c", "line\nnext"};
  const std::vector<std::string_view> texts = Views(given);
  // 0xFFE680 comes first, third and fifth, each time after another colour or as the first, so
  // heads left over from the colour in between would show up in the comparison.
  for (const std::uint32_t color :
       {0xFFE680u, 0xFF4D4Du, 0xFFE680u, 0x1234567u, 0xFFE680u}) {
    for (const bool header : {false, true}) {
      // Its evenColor stays at the default and is not used, since Composed is handed the highlight
      // as the background.
      Case row{"highlight", given, 3, header};
      row.escape = true;
      const RowCells cells = CellsOf(texts, true, header);
      std::string out(4096, '#');
      const char* end = composer.Compose(
          cells, nullptr, 3, made.Highlight(header, RgbColor(color)),
          out.data(), out.size());
      // ASSERT, because the length computed next from `end` would be meaningless for a null
      // pointer.
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(out.substr(0, std::size_t(end - out.data())),
                Composed(row, color, texts))
          << std::hex << color << ", header " << header;
    }
  }
}

// Escaped texts of every length up to a few of the scan's words, with
// nothing to escape or one byte to replace at each place, against the
// composer's: a byte the word scan misses would reach the document as it
// came.
TEST(PlainRow, EscapesEveryPlaceOfTextsOfEveryLength) {
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  // A text of length n gives 5n rows with a replaced byte and one without, so lengths 0 to 50 make
  // 5 * 1275 + 51 = 6426 rows.
  for (std::size_t length = 0; length <= 50; ++length) {
    for (std::size_t place = 0; place <= length; ++place) {
      for (const char replaced : {'<', '\'', '\n', '\x01', '\x7F'}) {
        std::string text(length, 'x');
        if (place < length) text[place] = replaced;  // else nothing to escape
        const Case row{"escaped", {text, "y"}, 2, false, false, true};
        // Views of the copies inside `row`, not of `text`, and valid as long as `row` is.
        const std::vector<std::string_view> texts = Views(row.texts);
        EXPECT_EQ(Plain(composer, CellsOf(texts, true), 2, false, 4096),
                  Composed(row, kEven, texts))
            << "length " << length << ", place " << place << ", byte "
            << int(replaced);
        // At place == length the byte was never put in, so the other four rounds would compare the
        // same row again.
        if (place == length) break;  // one text with nothing to escape
      }
    }
  }
}

TEST(PlainRow, WritesTheColumnsTexts) {
  TableColumn columns[2];
  ASSERT_TRUE(columns[0].Text().Assign("first", 5));
  ASSERT_TRUE(columns[1].Text().Assign("second column", 13));
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  // With givenTexts left unset, the composer reads the texts from the columns passed beside the
  // cells.
  RowCells cells;  // the columns' texts
  EXPECT_EQ(Plain(composer, cells, 2, true, 1024, columns),
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">first"
            "<TD BGCOLOR=\"#F0F0F0\">second column \n");
}

// One number among the values is enough to turn the whole row down, even though the text beside it
// could be written; the caller then has to use the general composer.
TEST(PlainRow, LeavesValuesWithANumberToTheComposer) {
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  const CellValue texts[] = {"a", "b"};
  const CellValue withNumber[] = {"a", 42};
  RowCells cells;
  cells.givenTexts = true;
  // The row may come as values instead of views; textCount then counts the values.
  cells.values = texts;
  cells.textCount = 2;
  EXPECT_EQ(Plain(composer, cells, 2, false, 1024),
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
            "<TD BGCOLOR=\"#FFFFFF\">b \n");
  cells.values = withNumber;
  EXPECT_EQ(Plain(composer, cells, 2, false, 1024), "(none)");
}

// A row of aligned columns is measured before its place is taken and its
// heads may be read, and written in that place after: the measure must be
// the bytes the aligned pass writes, and 0 exactly where the pass turns the
// row down, in every room, escaped or not, for every kind of text.
TEST(PlainRow, MeasuresAnAlignedRowAsItIsComposed) {
  // The middle column gets no alignment, so the row mixes heads with one and heads without.
  TableColumn columns[3];
  columns[0].SetAlign(tablelog::CellAlign::Right);
  columns[2].SetAlign(tablelog::CellAlign::Left);
  AlignedCellHeads heads;
  ASSERT_TRUE(heads.Make(columns, 3, kEven, kOdd));
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  // The last two rows have fewer texts than the three columns, so cells without a text are
  // measured as well.
  const std::vector<std::vector<std::string>> rows = {
      {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"},
      {"a<b>&\"c'", "line\nnext\r\nlast", std::string(20, '&')},
      {std::string(150, 'x'), "", std::string(17, '<')},
      {"one"},
      {}};
  // Must stay larger than the greatest room tried below, 1200, as that room is what the composer
  // is told it may fill.
  char out[2048];
  for (const auto& given : rows) {
    const std::vector<std::string_view> texts = Views(given);
    for (const bool escape : {false, true}) {
      for (const bool header : {false, true}) {
        for (const bool odd : {false, true}) {
          const RowCells cells = CellsOf(texts, escape, header);
          // Every room from 0 up is tried, so the exact point where a row is first accepted is
          // compared: 1201 rooms for each of 5 rows in 8 settings, 48040 pairs of calls.
          for (std::size_t room = 0; room <= 1200; ++room) {
            const char* end = composer.ComposeAligned(cells, nullptr, heads, 3,
                                                      odd, out, room);
            // Null becomes 0 to match the measure's way of turning a row down; a composed row has
            // at least its opening, so 0 cannot also mean success.
            const std::size_t written =
                end == nullptr ? 0 : std::size_t(end - out);
            // The measure sees only the total length of the heads, not the heads themselves.
            // ASSERT stops at the first mismatch, which would otherwise repeat for many rooms.
            ASSERT_EQ(composer.MeasureAligned(
                          cells, heads.TotalLength(header, odd), room),
                      written)
                << given.size() << " texts, escape " << escape << ", header "
                << header << ", odd " << odd << ", room " << room;
          }
        }
      }
    }
  }
}

// Rows in a font against the composer's, data and header, even and odd,
// escaped or not, with and without widths.
TEST(PlainRow, WritesRowsInAFontFromTheirColumnsHeads) {
  // Columns 0 and 2 get a width and column 1 none, so one row covers both kinds of head.
  TableColumn columns[3];
  ASSERT_TRUE(columns[0].SetWidth(30, false));
  ASSERT_TRUE(columns[2].SetWidth(120, true));
  const CellFont font{0x123456, 3};
  const FontOpening opening(font);
  const std::vector<std::string> given = {"short", "a<b & \"c\"\nd",
                                          std::string(40, 'z')};
  const std::vector<std::string_view> texts = Views(given);
  PlainRowComposer composer;
  composer.Make(Markup::kRowOpening, kEven, kOdd);
  for (const bool header : {false, true}) {
    // Made anew for data and header rows, since one set of heads serves only the kind it was made
    // for.
    FontCellHeads heads;
    ASSERT_TRUE(heads.Make(columns, 3, header, font, opening.AfterColor(),
                           kEven, kOdd));
    EXPECT_TRUE(heads.AreFor(font, header, 3));
    // Only the size differs here, 4 against 3, which must already make the heads unfit for use.
    EXPECT_FALSE(heads.AreFor(CellFont{0x123456, 4}, header, 3));
    EXPECT_FALSE(heads.AreFor(font, !header, 3));
    for (const bool odd : {false, true}) {
      for (const bool escape : {false, true}) {
        RowCells cells = CellsOf(texts, escape, header);
        // The reference takes font, count and columns from its cells. The plain pass below gets
        // fresh cells without the font, so the font in its bytes can come only from the heads.
        cells.font = &opening;
        cells.columnCount = 3;
        cells.columns = columns;
        RowComposer reference;
        ASSERT_TRUE(reference.Compose(cells, odd ? kOdd : kEven));
        std::string out(4096, '#');
        const char* end =
            composer.ComposeInFont(CellsOf(texts, escape, header), columns,
                                   heads, 3, odd, out.data(), out.size());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::string_view(out.data(), std::size_t(end - out.data())),
                  std::string_view(reference.Data(), reference.Size()))
            << "header " << header << ", odd " << odd << ", escape " << escape;
      }
    }
  }
}

// Spanning rows against the composer's: of the first column's text, of a
// given text or none, escaped or not, in a font or none, across a column
// with a width.
TEST(PlainRow, WritesSpanningRowsFromTheirHead) {
  TableColumn columns[3];
  ASSERT_TRUE(columns[0].SetWidth(25, false));
  // The & and the < make the escaped and unescaped rows differ when this text is the one written.
  ASSERT_TRUE(columns[0].Text().Assign("first & <last>", 14));
  SpanHead spanHead;
  spanHead.Make(3, columns[0].Width(), columns[0].HeadAfterTagName());
  constexpr std::uint32_t kSpan = 0x80FF80;
  PlainRowComposer composer;
  // The opening is fixed here for the plain composer, while the reference takes it from the cells;
  // both must name the same one.
  composer.Make(Markup::kRowOpeningRight, kEven, kOdd);
  // Shared by all 30 rows below, so heads kept from one font are there when the next is asked for.
  MadeRowHeads made;
  const std::vector<std::string_view> one = {"a\ngiven text"};
  const std::vector<std::string_view> none;
  // Fonts taken in turn and again, as a log's rows may: of another size,
  // then of another colour.
  const CellFont fonts[] = {
      {0x123456, 2}, {0x123456, 5}, {0x00FF00, 5}, {0x123456, 2}};
  for (const CellFont* font : {static_cast<const CellFont*>(nullptr), &fonts[0],
                               &fonts[1], &fonts[2], &fonts[3]}) {
    // Without a font this is built from fonts[0] merely to have a value; it is neither passed on
    // nor set in the cells then.
    const FontOpening opening(font != nullptr ? *font : fonts[0]);
    for (const bool escape : {false, true}) {
      using Texts = const std::vector<std::string_view>*;
      // Three sources: a given text, a given list that is empty, and null, where default cells
      // make the row take the first column's text.
      for (const Texts texts : {Texts(&one), Texts(&none), Texts(nullptr)}) {
        RowCells cells =
            texts != nullptr ? CellsOf(*texts, escape) : RowCells();
        cells.escape = escape;
        cells.span = true;
        cells.rowOpening = Markup::kRowOpeningRight;
        const SpanCellHead* head =
            font == nullptr ? &made.Span(spanHead.View(), kSpan)
                            : made.SpanInFont(spanHead.View(), kSpan, *font,
                                              opening.AfterColor());
        ASSERT_NE(head, nullptr);
        std::string out(4096, '#');
        const char* end = composer.ComposeSpan(
            cells, columns, *head, font != nullptr, out.data(), out.size());
        ASSERT_NE(end, nullptr);
        // Set only after the plain pass, which works from `head` alone; the reference builds the
        // same row from the span head, the columns and the font.
        cells.spanHead = &spanHead;
        cells.columnCount = 3;
        cells.columns = columns;
        if (font != nullptr) cells.font = &opening;
        RowComposer reference;
        ASSERT_TRUE(reference.Compose(cells, kSpan));
        EXPECT_EQ(std::string_view(out.data(), std::size_t(end - out.data())),
                  std::string_view(reference.Data(), reference.Size()))
            << "font " << (font == nullptr ? 0 : font->size) << ", escape "
            << escape << ", texts "
            << (texts == nullptr ? -1 : int(texts->size()));
      }
    }
  }
  // Made once until forgotten: a table's change makes it again.
  const auto text = [](const SpanCellHead& piece) {
    // A copy, so that the comparisons below do not depend on what `made` does with its storage on
    // later calls.
    return std::string(piece.text, piece.length);
  };
  const std::string spanColor = text(made.Span(spanHead.View(), kSpan));
  // The colour asked for is another, yet the kept head comes back with the old one: Span does not
  // compare colours, so whoever changes the span's colour must call ForgetSpan first.
  EXPECT_EQ(text(made.Span(spanHead.View(), 0x123456)), spanColor);
  made.ForgetSpan();
  EXPECT_NE(text(made.Span(spanHead.View(), 0x123456)), spanColor);
}

TEST(PlainRow, LeavesAHeadLongerThanItsRoomToTheComposer) {
  TableColumn column;
  // Every part of the head is pushed to its longest: the width attribute at its limit, colours of
  // eight hex digits and a font size whose decimal form has a sign and the most digits an int can
  // have.
  ASSERT_TRUE(column.SetWidthAttribute(
      std::string(TableColumn::kWidthAttributeMax, 'w')));
  column.SetAlign(tablelog::CellAlign::Center);
  const CellFont font{0xFFFFFFFF, INT_MIN};
  FontCellHeads heads;
  EXPECT_FALSE(heads.Make(&column, 1, false, font,
                          FontOpening(font).AfterColor(), 0xFFFFFFFF,
                          0xFFFFFFFF));
  // A failed Make must not leave heads that claim to fit, even for the very font, kind and count
  // it was asked for, or a caller would write rows from them.
  EXPECT_FALSE(heads.AreFor(font, false, 1));
}

}  // namespace
