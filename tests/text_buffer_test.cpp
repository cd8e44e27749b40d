/*
 * Checks when the buffer replaces its array and what survives each call. Assign grows the array to
 * exactly the text plus its terminator, reuses it for shorter text and refuses bad arguments
 * without touching it. Release, or a Reserve of zero or less, drops the array, yet CStr still
 * yields an empty string.
 */
#include "detail/text/text_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using tablelog::detail::TextBuffer;

TEST(TextBuffer, NewBufferYieldsEmptyString) {
  TextBuffer buffer;
  EXPECT_STREQ(buffer.CStr(), "");
  EXPECT_EQ(buffer.Capacity(), 0);
}

TEST(TextBuffer, GrowsByReplacementOnlyWhenTextAndTerminatorDoNotFit) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(10));
  EXPECT_STREQ(buffer.CStr(), "") << "a reserved array holds no text yet";

  const char* reused = nullptr;
  // Nine characters and the terminator fill the ten reserved bytes exactly.
  ASSERT_TRUE(buffer.Assign("123456789"));  // capacity - 1 bytes
  reused = buffer.CStr();
  EXPECT_EQ(buffer.Capacity(), 10);
  EXPECT_STREQ(reused, "123456789");

  // Needs eleven bytes, one more than reserved, and gets no spare room beyond them.
  ASSERT_TRUE(buffer.Assign("1234567890"));  // capacity bytes
  EXPECT_EQ(buffer.Capacity(), 11);
  EXPECT_STREQ(buffer.CStr(), "1234567890");

  ASSERT_TRUE(buffer.Assign("short"));
  EXPECT_EQ(buffer.Capacity(), 11) << "a buffer never shrinks";
  EXPECT_STREQ(buffer.CStr(), "short");
}

TEST(TextBuffer, EmptyTextReservesOneByte) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Assign(""));
  EXPECT_EQ(buffer.Capacity(), 1);
  EXPECT_STREQ(buffer.CStr(), "");
}

TEST(TextBuffer, CopiesExactlyTheGivenLengthIncludingZeroBytes) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Assign("ab\0cd-not-copied", 5));
  EXPECT_EQ(buffer.Length(), 5);
  // Comparing six bytes takes in the terminator after the five counted ones. A plain C string
  // comparison would stop at the zero after "ab".
  EXPECT_EQ(std::string(buffer.CStr(), 6), std::string("ab\0cd\0", 6));
}

TEST(TextBuffer, RefusesBadArgumentsWithoutChange) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Assign("kept"));
  EXPECT_FALSE(buffer.Assign(nullptr));
  EXPECT_FALSE(buffer.Assign("x", -2));
  EXPECT_FALSE(buffer.Assign("x", INT_MIN));
  // No room would be left for the terminator in a 32-bit size.
  EXPECT_FALSE(buffer.Assign("x", INT_MAX));
  EXPECT_STREQ(buffer.CStr(), "kept");
  // Four characters and a terminator, as before the refused calls.
  EXPECT_EQ(buffer.Capacity(), 5);
}

TEST(TextBuffer, ReserveOfZeroOrLessLeavesNoArray) {
  for (int size : {0, -1, INT_MIN}) {
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Assign("text"));
    // Counts as success: such a size asks for no array, and the text goes with the old one.
    EXPECT_TRUE(buffer.Reserve(size));
    EXPECT_EQ(buffer.Capacity(), 0);
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_STREQ(buffer.CStr(), "");
  }
}

TEST(TextBuffer, ReleaseEmptiesTheBuffer) {
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Assign("text"));
  buffer.Release();
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_STREQ(buffer.CStr(), "");
}
