// The cell formatter when memory runs out.
#include <gtest/gtest.h>

#include <string>

#include "support/failing_allocator.h"
#include "tablelog/detail/cell_formatter.h"

using tablelog::detail::CellFormatter;

namespace {

TEST(CellFormatter, LongCellWithoutMemoryFailsAndLeavesNothing) {
  const std::string text(1000, 'x');
  CellFormatter formatter(false, 0xFFFFFF, nullptr);
  {
    // Text and formatter are built before this scope, so the failure meets Format alone.
    testsupport::AllocationFailure failure(0);
    EXPECT_FALSE(formatter.Format(nullptr, 0, text.data(), int(text.size())));
    EXPECT_TRUE(failure.Triggered());
  }
  EXPECT_EQ(formatter.Length(), 0);
  ASSERT_TRUE(formatter.Format(nullptr, 0, "short", 5));
  EXPECT_EQ(std::string(formatter.Data(), std::size_t(formatter.Length())),
            "<TD BGCOLOR=\"#FFFFFF\">short")
      << "a short cell needs no memory of its own";
  ASSERT_TRUE(formatter.Format(nullptr, 0, text.data(), int(text.size())));
  EXPECT_EQ(std::string(formatter.Data(), std::size_t(formatter.Length())),
            "<TD BGCOLOR=\"#FFFFFF\">" + text);
}

}  // namespace
