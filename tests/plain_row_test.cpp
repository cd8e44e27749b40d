// Plain rows, composed from their ready-made heads, against the row
// composer's bytes for the same rows.
#include "detail/markup/plain_row.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "detail/markup/row_composer.h"
#include "tablelog/cell_value.h"

using tablelog::CellValue;
using tablelog::RgbColor;
using tablelog::detail::ComposePlainRow;
using tablelog::detail::PlainCellHeads;
using tablelog::detail::PlainRow;
using tablelog::detail::RowCells;
using tablelog::detail::RowComposer;
using tablelog::detail::TableColumn;

namespace {

constexpr std::uint32_t kEven = 0xFFFFFF;
constexpr std::uint32_t kOdd = 0xF0F0F0;

struct Case {
  const char* name;
  std::vector<std::string> texts;
  std::size_t cellCount;
  bool header = false;
  bool odd = false;
  bool escape = false;
  std::uint32_t evenColor = kEven;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The row as the general composer writes it.
std::string Composed(const Case& row, std::uint32_t background,
                     const std::vector<std::string_view>& texts) {
  RowCells cells;
  cells.header = row.header;
  cells.columnCount = int(row.cellCount);
  cells.givenTexts = true;
  cells.texts = texts.data();
  cells.textCount = texts.size();
  cells.escape = row.escape;
  RowComposer composer;
  EXPECT_TRUE(composer.Compose(cells, background));
  return {composer.Data(), composer.Size()};
}

PlainRow PlainOf(const Case& row, const PlainCellHeads& heads,
                 const std::vector<std::string_view>& texts) {
  PlainRow plain;
  plain.opening = tablelog::detail::Markup::kRowOpening;
  plain.head = heads.Head(row.header, row.odd);
  plain.texts = texts.data();
  plain.textCount = texts.size();
  plain.cellCount = row.cellCount;
  plain.escape = row.escape;
  return plain;
}

std::string Plain(const PlainRow& plain, std::size_t room) {
  std::string out(room, '\0');
  const char* end = ComposePlainRow(plain, out.data(), room);
  if (end == nullptr) return "(none)";
  return out.substr(0, std::size_t(end - out.data()));
}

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
};

class PlainRowTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlainRowTest, WritesTheComposersBytes) {
  const Case& row = GetParam();
  PlainCellHeads heads;
  heads.Make(row.evenColor, kOdd);
  const std::vector<std::string_view> texts = Views(row.texts);
  const std::string expected =
      Composed(row, row.odd ? kOdd : row.evenColor, texts);
  const PlainRow plain = PlainOf(row, heads, texts);
  // Room to spare, just enough, and a byte too few, where a cell that
  // escapes must be met by room for its text however it grows.
  EXPECT_EQ(Plain(plain, expected.size() + 4096), expected);
  if (!row.escape) {
    EXPECT_EQ(Plain(plain, expected.size()), expected);
  }
  EXPECT_EQ(Plain(plain, expected.size() - 1), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Rows, PlainRowTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c))
                                         ? c
                                         : '_';
                           }
                           return name;
                         });

TEST(PlainRow, WritesTheColumnsTexts) {
  TableColumn columns[2];
  ASSERT_TRUE(columns[0].Text().Assign("first", 5));
  ASSERT_TRUE(columns[1].Text().Assign("second column", 13));
  PlainCellHeads heads;
  heads.Make(kEven, kOdd);
  PlainRow plain;
  plain.opening = tablelog::detail::Markup::kRowOpening;
  plain.head = heads.Head(false, true);
  plain.columns = columns;
  plain.textCount = 2;
  plain.cellCount = 2;
  EXPECT_EQ(Plain(plain, 1024),
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">first"
            "<TD BGCOLOR=\"#F0F0F0\">second column \n");
}

TEST(PlainRow, LeavesValuesWithANumberToTheComposer) {
  PlainCellHeads heads;
  heads.Make(kEven, kOdd);
  const CellValue texts[] = {"a", "b"};
  const CellValue withNumber[] = {"a", 42};
  PlainRow plain;
  plain.opening = tablelog::detail::Markup::kRowOpening;
  plain.head = heads.Head(false, false);
  plain.values = texts;
  plain.textCount = 2;
  plain.cellCount = 2;
  EXPECT_EQ(Plain(plain, 1024),
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a"
            "<TD BGCOLOR=\"#FFFFFF\">b \n");
  plain.values = withNumber;
  EXPECT_EQ(Plain(plain, 1024), "(none)");
}

}  // namespace
