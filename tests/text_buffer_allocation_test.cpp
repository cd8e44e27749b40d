// The text buffer when memory runs out.
#include <gtest/gtest.h>

#include "detail/text/text_buffer.h"
#include "support/failing_allocator.h"

using tablelog::detail::TextBuffer;

TEST(TextBuffer, AllocationFailureLeavesItEmpty) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Assign("old"));
  {
    testsupport::AllocationFailure failure(0);
    // Needs 25 bytes with the terminator, more than "old" took, so it must allocate. The failure
    // costs the previous text too.
    EXPECT_FALSE(buffer.Assign("a text that does not fit"));
    EXPECT_TRUE(failure.Triggered());
  }
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_STREQ(buffer.CStr(), "");

  {
    testsupport::AllocationFailure failure(0);
    EXPECT_FALSE(buffer.Reserve(100));
  }
  EXPECT_EQ(buffer.Capacity(), 0);
  // The failure object's scope has ended, so this shows that the same buffer recovers once
  // allocation works.
  EXPECT_TRUE(buffer.Assign("usable again"));
  EXPECT_STREQ(buffer.CStr(), "usable again");
}
