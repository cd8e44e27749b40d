#include "detail/io/output_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tablelog::detail::OutputBlock;

namespace {

std::string Bytes(const OutputBlock& block) {
  return std::string(block.Data(), block.Size());
}

// Bytes go in up to the block's capacity and no further, copied or
// composed in place; nothing grows.
TEST(OutputBlock, TakesBytesUpToItsCapacity) {
  OutputBlock block;
  EXPECT_EQ(block.Capacity(), 0u);
  ASSERT_TRUE(block.Allocate(8));
  EXPECT_EQ(block.Room(), 8u);
  EXPECT_EQ(block.Append("abc", 3), 3u);
  std::memcpy(block.End(), "de", 2);
  block.Commit(2);
  EXPECT_EQ(block.Append("fghij", 5), 3u) << "only the room left";
  EXPECT_EQ(Bytes(block), "abcdefgh");
  EXPECT_EQ(block.Room(), 0u);
  EXPECT_EQ(block.Append("k", 1), 0u);
  block.Clear();
  EXPECT_EQ(block.Size(), 0u);
  EXPECT_EQ(block.Room(), 8u);
  block.Release();
  EXPECT_EQ(block.Capacity(), 0u);
  EXPECT_EQ(block.Append("x", 1), 0u);
  EXPECT_FALSE(block.Allocate(0)) << "no block of no bytes";
}

}  // namespace
