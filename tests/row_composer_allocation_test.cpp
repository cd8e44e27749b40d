// The row composer when memory runs out.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "detail/row_composer.h"
#include "support/failing_allocator.h"

using tablelog::detail::RowCells;
using tablelog::detail::RowComposer;
using tablelog::detail::TableColumn;

namespace {

TEST(RowComposer, LongRowWithoutMemoryFailsAndShortOnesNeedNone) {
  const std::string text(RowComposer::kInlineBytes, 'x');
  const std::string_view longText = text;
  RowCells cells;
  cells.columnCount = 1;
  cells.givenTexts = true;
  cells.texts = &longText;
  cells.textCount = 1;
  RowComposer composer;
  {
    testsupport::AllocationFailure failure(0);
    EXPECT_FALSE(composer.Compose(cells, 0xFFFFFF));
    EXPECT_TRUE(failure.Triggered());
  }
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

}  // namespace
