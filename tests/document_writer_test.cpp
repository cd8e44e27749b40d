#include "detail/io/document_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

using tablelog::detail::DocumentWriter;
using tablelog::detail::Reservation;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pieces and bytes composed into reservations reach the file in the order
// they were given, across the block's end, and the writer counts every one.
TEST(DocumentWriter, CountsPiecesAndCommittedBytesInOrder) {
  testsupport::TempDir dir;
  const std::string path = dir.File("document.htm");
  DocumentWriter writer;
  ASSERT_TRUE(writer.Open(path.c_str(), "wb"));
  const std::size_t capacity = writer.BlockCapacity();
  ASSERT_GE(capacity, 64u) << "a file, not a terminal";

  std::string expected;
  ASSERT_TRUE(writer.WriteLine("<HTML>"));
  expected += "<HTML>\n";
  Reservation room = writer.Reserve();
  ASSERT_FALSE(room.IsEmpty());
  EXPECT_EQ(room.used, expected.size()) << "the room follows the piece";
  EXPECT_EQ(room.Room(), capacity - expected.size());
  std::memcpy(room.End(), "<TR>", 4);
  writer.Commit(4);
  expected += "<TR>";
  // A piece longer than the block's room: the block fills and goes on.
  const std::string long_piece(2 * capacity + 5, 'x');
  ASSERT_TRUE(writer.Write(long_piece));
  expected += long_piece;
  room = writer.Reserve();
  ASSERT_LT(room.used, capacity);
  std::memcpy(room.End(), "</TR>", 5);
  writer.Commit(5);
  expected += "</TR>";

  EXPECT_EQ(writer.DocumentBytes(), expected.size());
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(Contents(path), expected);
}

#ifndef _WIN32
// A document whose stream failed lends no more room, takes no more pieces
// and counts none of them.
TEST(DocumentWriter, FailedStreamTakesNothingMore) {
  DocumentWriter writer;
  ASSERT_TRUE(writer.Open("/dev/full", "wb"));
  if (writer.BlockCapacity() == 0) GTEST_SKIP() << "no block for /dev/full";
  const std::string block(writer.BlockCapacity(), 'x');
  ASSERT_TRUE(writer.Write(block)) << "held in the block";
  EXPECT_FALSE(writer.Write("y")) << "the full block fails to go on";
  EXPECT_TRUE(writer.Failed());
  EXPECT_TRUE(writer.Reserve().IsEmpty());
  EXPECT_FALSE(writer.Write("z"));
  EXPECT_EQ(writer.DocumentBytes(), block.size());
  EXPECT_EQ(writer.Error(), std::errc::no_space_on_device);
}
#endif

}  // namespace
