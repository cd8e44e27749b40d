// The row composer against snprintf with the printf forms of a row's cells.
#include "detail/markup/row_composer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/shown_escaped.h"
#include "tablelog/cell_value.h"
#include "tablelog/escape_html.h"

using tablelog::CellFont;
using tablelog::CellValue;
using tablelog::detail::FontOpening;
using tablelog::detail::RowCells;
using tablelog::detail::RowComposer;
using tablelog::detail::TableColumn;

namespace {

// The printf forms of a cell: plain, with a font, spanning, spanning with a
// font.
constexpr char kCell[] = "<%s BGCOLOR=\"#%06X\">%s";
constexpr char kCellWithFont[] =
    "<%s %s BGCOLOR=\"#%06X\"><FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>";
constexpr char kSpanCell[] = "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s";
constexpr char kSpanCellWithFont[] =
    "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">"
    "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>";

// snprintf into a string of the exact length.
std::string Printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Printf(const char* format, ...) {
  std::va_list args;
  std::va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::vector<char> bytes(std::size_t(length) + 1);
  std::vsnprintf(bytes.data(), bytes.size(), format, again);
  va_end(again);
  va_end(args);
  return std::string(bytes.data(), std::size_t(length));
}

struct Row {
  bool header = false;
  bool span = false;
  bool withFont = false;
  CellFont font{0, 0};
  std::uint32_t background = 0;
  std::vector<std::string> widths;  // one per column
  std::vector<std::string> texts;   // one per column
};

std::string Expected(const Row& row, bool escape) {
  const char* tag = row.header ? "TH" : "TD";
  const unsigned bg = row.background;
  const unsigned color = row.font.color.value;
  const int columns = int(row.widths.size());
  std::string out = "<TR ALIGN=\"CENTER\">";
  const std::size_t cells = row.span ? 1 : row.widths.size();
  for (std::size_t i = 0; i < cells; ++i) {
    const std::string textBytes =
        escape ? testsupport::ShownEscaped(row.texts[i]) : row.texts[i];
    const char* text = textBytes.c_str();
    const char* width = row.widths[i].c_str();
    if (row.span) {
      out += row.withFont ? Printf(kSpanCellWithFont, tag, width, columns, bg,
                                   row.font.size, color, text)
                          : Printf(kSpanCell, tag, width, columns, bg, text);
    } else {
      out += row.withFont ? Printf(kCellWithFont, tag, width, bg, row.font.size,
                                   color, text)
                          : Printf(kCell, tag, bg, text);
    }
  }
  if (!row.span) out += " \n";
  return out;
}

std::string Bytes(const RowComposer& composer) {
  return std::string(composer.Data(), composer.Size());
}

// The columns of a table holding `row`'s widths and texts.
std::unique_ptr<TableColumn[]> Columns(const Row& row) {
  std::unique_ptr<TableColumn[]> columns(new TableColumn[row.widths.size()]);
  for (std::size_t i = 0; i < row.widths.size(); ++i) {
    EXPECT_TRUE(columns[i].SetWidthAttribute(row.widths[i]));
    columns[i].Text().Assign(row.texts[i].data(), int(row.texts[i].size()));
  }
  return columns;
}

// Values that printf renders at the edges of its widths, then any.
class Inputs {
 public:
  explicit Inputs(std::uint32_t seed) : random(seed) {}

  std::uint32_t Colour() {
    static const std::uint32_t edges[] = {
        0,          1,          0xF,       0xFFFFF,    0x100000,
        0xFFFFFF,   0x1000000,  0xFFFFFFF, 0x10000000, 0x7FFFFFFF,
        0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (Below(4)) {
      case 0:
        return edges[Below(std::size(edges))];
      case 1:
        return std::uint32_t(Below(0x1000000));  // every six-digit colour
      case 2:
        return std::uint32_t(Below(0x2000000));  // and just above
      default:
        return std::uint32_t(random());
    }
  }

  int Int() {
    static const int edges[] = {INT_MIN,   INT_MIN + 1, -1000000000, -1,
                                0,         1,           9,           10,
                                999999999, 1000000000,  INT_MAX - 1, INT_MAX};
    if (Below(3) == 0) return edges[Below(std::size(edges))];
    return int(std::int32_t(random()));
  }

  std::string Width() {
    switch (Below(4)) {
      case 0:
        return "";
      case 1:
        return "WIDTH=\"" + std::to_string(Int()) + "\"";
      case 2:
        return "WIDTH=\"" + std::to_string(Below(101)) + "%\"";
      default:
        return Text(23);  // any bytes that fit the attribute
    }
  }

  // Printable, markup and bytes of 0x80 and above, line ends often; never
  // a zero byte.
  std::string Text(std::size_t most) {
    std::string text(Below(most + 1), ' ');
    for (char& c : text) {
      c = Below(8) == 0 ? "\r\n<"[Below(3)] : char(1 + Below(255));
    }
    return text;
  }

  std::string CellText() {
    switch (Below(6)) {
      case 0:
        return "";
      case 1:
        return Text(300);  // around the inline buffer
      case 2:
        return Text(2000);
      case 3:
        if (Below(20) == 0) return Text(70000);
        return Text(10);
      default:
        return Text(40);
    }
  }

  Row Next() {
    Row row;
    row.header = Below(2) == 0;
    row.span = Below(3) == 0;
    row.withFont = Below(2) == 0;
    row.font = CellFont(Colour(), Int());
    row.background = Colour();
    // Around the composer's inline room for cells, now and then.
    const std::size_t columns =
        Below(10) == 0 ? 30 + Below(5) : (row.span ? 1 : 0) + Below(8);
    for (std::size_t i = 0; i < columns; ++i) {
      row.widths.push_back(Width());
      row.texts.push_back(CellText());
    }
    return row;
  }

 private:
  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  }

  std::mt19937 random;
};

TEST(RowComposer, WritesThePrintfFormsByteForByte) {
  constexpr std::uint32_t kSeed = 20261222;
  Inputs inputs(kSeed);
  // One opening and one composer for every row, as a log keeps them from
  // row to row: they must follow each change and survive each repeat.
  FontOpening opening;
  RowComposer composer;
  for (int i = 0; i < 4000; ++i) {
    const Row row = inputs.Next();
    const auto columns = Columns(row);
    RowCells cells;
    cells.header = row.header;
    cells.span = row.span;
    cells.font = row.withFont ? &opening.For(row.font) : nullptr;
    cells.columnCount = int(row.widths.size());
    cells.columns = columns.get();
    cells.escape = i % 4 == 0;
    ASSERT_TRUE(composer.Compose(cells, row.background));
    const std::string expected = Expected(row, cells.escape);
    ASSERT_EQ(Bytes(composer), expected) << "seed " << kSeed << ", row " << i;
    // Straight into memory of the measured size, as into the log's block,
    // between guard bytes that must stay as they are.
    const std::size_t size = RowComposer::Measure(cells, row.background);
    ASSERT_EQ(size, expected.size()) << "seed " << kSeed << ", row " << i;
    constexpr std::size_t kGuard = 16;
    std::string memory(kGuard + size + kGuard, '\x7F');
    RowComposer::ComposeAt(cells, row.background, memory.data() + kGuard);
    ASSERT_EQ(memory, std::string(kGuard, '\x7F') + expected +
                          std::string(kGuard, '\x7F'))
        << "seed " << kSeed << ", row " << i;
  }
}

// The texts of a call instead of the columns': the same bytes, empty cells
// where texts are missing, and any byte of a text, zero included.
TEST(RowComposer, TextsGivenByViewMatchTheColumnTexts) {
  Row row;
  row.withFont = true;
  row.font = CellFont(0x123456, 3);
  row.background = 0xF0F0F0;
  row.widths = {"WIDTH=\"5%\"", "", "WIDTH=\"30\""};
  row.texts = {std::string("a\0b", 3), "<&>", ""};
  const auto columns = Columns(row);
  FontOpening opening(row.font);
  const std::string_view views[] = {row.texts[0], row.texts[1]};

  RowCells cells;
  cells.font = &opening;
  cells.columnCount = 3;
  cells.columns = columns.get();
  RowComposer fromColumns;
  ASSERT_TRUE(fromColumns.Compose(cells, row.background));
  cells.givenTexts = true;
  cells.texts = views;
  cells.textCount = 2;
  RowComposer fromViews;
  ASSERT_TRUE(fromViews.Compose(cells, row.background));
  EXPECT_EQ(Bytes(fromViews), Bytes(fromColumns));
  EXPECT_NE(Bytes(fromViews).find(std::string("a\0b", 3)), std::string::npos);
}

TEST(RowComposer, RecolorsOnlyToAColourOfAsManyDigits) {
  Row row;
  row.widths = {"", "", ""};
  row.texts = {"1", "2", "3"};
  const auto columns = Columns(row);
  RowCells cells;
  cells.columnCount = 3;
  cells.columns = columns.get();
  RowComposer composer;
  ASSERT_TRUE(composer.Compose(cells, 0xFFFFFF));
  ASSERT_TRUE(composer.Recolor(0x00ABCD));
  row.background = 0x00ABCD;
  EXPECT_EQ(Bytes(composer), Expected(row, false));
  EXPECT_FALSE(composer.Recolor(0x1000000)) << "seven digits do not fit";
  EXPECT_EQ(Bytes(composer), Expected(row, false)) << "and nothing changed";
}

// A row recoloured in place is the row composed in that colour, where its
// cells open with heads of two lengths: numbers that stand right among
// texts, data and header.
TEST(RowComposer, RecolorsNumbersThatStandRight) {
  const CellValue values[] = {"one", 2, "three", -4.5};
  for (const bool header : {false, true}) {
    RowCells cells;
    cells.header = header;
    cells.columnCount = 5;
    cells.givenTexts = true;
    cells.values = values;
    cells.textCount = std::size(values);
    cells.alignNumbers = true;
    RowComposer recoloured;
    ASSERT_TRUE(recoloured.Compose(cells, 0xFFFFFF));
    ASSERT_TRUE(recoloured.Recolor(0x00ABCD));
    RowComposer composed;
    ASSERT_TRUE(composed.Compose(cells, 0x00ABCD));
    EXPECT_EQ(Bytes(recoloured), Bytes(composed)) << "header " << header;
    EXPECT_NE(Bytes(composed).find("ALIGN=\"RIGHT\" BGCOLOR=\"#00ABCD\">2<"),
              std::string::npos);
  }
}

// A row composed in one pass into room of exactly its size, as into the
// log's block, and turned down in a byte less, of each of the composer's
// ways: escaped texts that grow (past the most a cell is first held to
// where the room is tight), numbers written in place or standing right, a
// font, a span and a cap. Nothing past the room is written.
TEST(RowComposer, ComposesWithinExactlyItsRoom) {
  // The numbers last, where the room left is less than a number's most.
  const CellValue values[] = {"a<b>", "&&&&&&&&", 0.1, -1234567890123LL};
  const std::string_view texts[] = {std::string_view("<<<<<<<<<<<<<<<<"),
                                    "line\nbreak", "x"};
  FontOpening opening(CellFont(0x123456, 3));
  struct Case {
    const char* name;
    bool withValues;
    bool escape;
    bool alignNumbers;
    bool withFont;
    bool span;
    std::size_t maxCellBytes;
  };
  const Case cases[] = {
      {"escaped texts", false, true, false, false, false, 0},
      {"numbers in place", true, true, false, false, false, 0},
      {"numbers standing right", true, true, true, false, false, 0},
      {"unescaped numbers", true, false, false, false, false, 0},
      {"in a font", true, true, false, true, false, 0},
      {"spanning", false, true, false, false, true, 0},
      {"capped", false, true, false, false, false, 5},
  };
  for (const Case& row : cases) {
    RowCells cells;
    cells.span = row.span;
    cells.font = row.withFont ? &opening : nullptr;
    cells.columnCount = row.span ? 1 : 4;
    cells.givenTexts = true;
    if (row.withValues) {
      cells.values = values;
      cells.textCount = std::size(values);
    } else {
      cells.texts = texts;
      cells.textCount = row.span ? 1 : std::size(texts);
    }
    cells.escape = row.escape;
    cells.alignNumbers = row.alignNumbers;
    cells.maxCellBytes = row.maxCellBytes;
    RowComposer composer;
    ASSERT_TRUE(composer.Compose(cells, 0xF0F0F0)) << row.name;
    const std::string expected = Bytes(composer);
    ASSERT_EQ(RowComposer::Measure(cells, 0xF0F0F0), expected.size())
        << row.name;
    for (const std::size_t room : {expected.size(), expected.size() - 1}) {
      constexpr std::size_t kGuard = 64;
      std::string memory(room + kGuard, '\x7F');
      const char* end =
          RowComposer::ComposeWithin(cells, 0xF0F0F0, memory.data(), room);
      EXPECT_EQ(memory.substr(room), std::string(kGuard, '\x7F'))
          << row.name << ", room " << room;
      if (room == expected.size()) {
        ASSERT_NE(end, nullptr) << row.name;
        EXPECT_EQ(memory.substr(0, std::size_t(end - memory.data())), expected)
            << row.name;
      } else {
        EXPECT_EQ(end, nullptr) << row.name << ", a byte short";
      }
    }
  }
}

}  // namespace
