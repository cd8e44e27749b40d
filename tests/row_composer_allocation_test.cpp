// The row composer when memory runs out.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "detail/markup/row_composer.h"
#include "support/failing_allocator.h"

using tablelog::CellValue;
using tablelog::detail::RowCells;
using tablelog::detail::RowComposer;
using tablelog::detail::TableColumn;

namespace {

TEST(RowComposer, LongRowWithoutMemoryFailsAndShortOnesNeedNone) {
  // The text alone is as long as the composer's own memory, so with its tags the row can't fit
  // there.
  const std::string text(RowComposer::kInlineBytes, 'x');
  const std::string_view longText = text;
  RowCells cells;
  cells.columnCount = 1;
  cells.givenTexts = true;
  cells.texts = &longText;
  cells.textCount = 1;
  RowComposer composer;
  {
    // Failure is limited to this scope, since the comparisons and strings further down may
    // allocate themselves.
    testsupport::AllocationFailure failure(0);
    EXPECT_FALSE(composer.Compose(cells, 0xFFFFFF));
    EXPECT_TRUE(failure.Triggered());
  }
  // A failed row leaves nothing behind, and the same composer must then write the next one.
  EXPECT_EQ(composer.Size(), 0u);
  const std::string_view shortText = "short";
  cells.texts = &shortText;
  cells.textCount = 1;
  {
    testsupport::AllocationFailure failure(0);
    ASSERT_TRUE(composer.Compose(cells, 0xFFFFFF));
    EXPECT_FALSE(failure.Triggered()) << "a short row needs no memory";
  }
  EXPECT_EQ(std::string(composer.Data(), composer.Size()),
            "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">short \n");
}

// Numbers are formatted straight into the row: a row of the longest ones
// that still fits the composer's own memory asks for none.
TEST(RowComposer, RowOfNumbersNeedsNoMemory) {
  constexpr std::size_t kCells = 20;
  // Each number takes 24 characters. With a head of 22 bytes that is 46 a cell, 920 for 20 cells
  // and 941 with the row's opening and ending. The vector is filled before allocation starts to
  // fail.
  const std::vector<CellValue> numbers(kCells,
                                       -std::numeric_limits<double>::min());
  RowCells cells;
  cells.columnCount = int(kCells);
  cells.givenTexts = true;
  cells.values = numbers.data();
  cells.textCount = kCells;
  RowComposer composer;
  {
    testsupport::AllocationFailure failure(0);
    ASSERT_TRUE(composer.Compose(cells, 0xFFFFFF));
    EXPECT_FALSE(failure.Triggered());
  }
  // Built only now, because growing this string needs memory.
  std::string expected = "<TR ALIGN=\"CENTER\">";
  for (std::size_t i = 0; i < kCells; ++i) {
    expected += "<TD BGCOLOR=\"#FFFFFF\">-2.2250738585072014e-308";
  }
  EXPECT_EQ(std::string(composer.Data(), composer.Size()), expected + " \n");
}

}  // namespace
