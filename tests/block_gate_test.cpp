#include "detail/threads/block_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tablelog::detail::BlockGate;
using tablelog::detail::Reservation;
using tablelog::detail::TableShape;

namespace {

// A block of 256 bytes, `used` of them before the gate opens.
struct Block {
  char bytes[256] = {};
  Reservation From(std::size_t used) { return {bytes, used, sizeof bytes}; }
};

TableShape Table(int columns, bool widths) {
  return TableShape{}.WithTable(columns, widths);
}

// Places follow each other, counted rows alternate, and the gate shows the
// table it was opened with.
TEST(BlockGate, HandsOutPlacesAndParityInTurn) {
  BlockGate gate;
  Block block;
  EXPECT_FALSE(gate.Look().IsOpen()) << "closed until opened";
  gate.Open(block.From(100), true, Table(3, true));
  BlockGate::View seen = gate.Look();
  ASSERT_TRUE(seen.IsOpen());
  EXPECT_EQ(seen.Table().ColumnCount(), 3);
  EXPECT_TRUE(seen.Table().HasWidths());
  EXPECT_EQ(seen.Offset(), 100u);
  EXPECT_TRUE(seen.Odd());

  EXPECT_TRUE(gate.HasRoom(seen, 156));
  EXPECT_FALSE(gate.HasRoom(seen, 157)) << "past the block's end";
  EXPECT_EQ(gate.Take(seen, 40, true), block.bytes + 100) << "the place taken";
  EXPECT_EQ(seen.Offset(), 100u);
  gate.Filled();
  seen = gate.Look();
  EXPECT_EQ(seen.Offset(), 140u);
  EXPECT_FALSE(seen.Odd());
  EXPECT_EQ(gate.Take(seen, 25, false), block.bytes + 140);  // not counted
  gate.Filled();
  seen = gate.Look();
  EXPECT_EQ(seen.Offset(), 165u);
  EXPECT_FALSE(seen.Odd());

  const auto taken = gate.Close();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->bytes, 65u) << "what the rows added to the reservation";
  EXPECT_FALSE(taken->odd);
  EXPECT_FALSE(gate.Look().IsOpen());
  EXPECT_FALSE(gate.Close().has_value()) << "not opened since";
}

// A view older than the word takes nothing and learns what the word is.
TEST(BlockGate, StaleViewTakesNothing) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(2, false));
  BlockGate::View first = gate.Look();
  BlockGate::View second = gate.Look();
  ASSERT_NE(gate.Take(first, 10, true), nullptr);
  EXPECT_EQ(gate.Take(second, 10, true), nullptr);
  EXPECT_EQ(second.Offset(), 10u) << "the view now shows the word";
  EXPECT_TRUE(second.Odd());
  EXPECT_EQ(gate.Take(second, 10, true), block.bytes + 10);
  gate.Filled();
  gate.Filled();
  EXPECT_EQ(gate.Close()->bytes, 20u);
}

// Closing waits for a row whose place was taken until it is filled, however
// long that takes, and a row can shut the gate, which Close then finds
// where the rows left it.
TEST(BlockGate, CloseWaitsForEveryRowBeingComposed) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(1, false));
  BlockGate::View seen = gate.Look();
  ASSERT_NE(gate.Take(seen, 8, true), nullptr);
  std::atomic<bool> composed{false};
  std::thread composer([&gate, &composed] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    composed = true;
    gate.Filled();
  });
  BlockGate::View full = gate.Look();
  ASSERT_TRUE(gate.Shut(full));
  EXPECT_FALSE(gate.Look().IsOpen());
  const auto place = gate.Close();
  EXPECT_TRUE(composed) << "Close returned while a row was composed";
  composer.join();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->bytes, 8u);
  EXPECT_TRUE(place->odd);
}

// A closed gate is waited for a while, an open one not at all.
TEST(BlockGate, AwaitOpenWaitsOnlyForAClosedGate) {
  BlockGate gate;
  Block block;
  EXPECT_FALSE(gate.AwaitOpen().IsOpen()) << "it gives up waiting";
  gate.Open(block.From(7), true, Table(1, false));
  EXPECT_EQ(gate.AwaitOpen().Offset(), 7u);
}

// Tables the word cannot count, and rows beyond what it can count, send
// the rows to the lock.
TEST(BlockGate, WhatTheWordCannotCountGoesToTheLock) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(BlockGate::kMaxColumns + 1, false));
  EXPECT_FALSE(gate.Look().Table().HasTable());
  gate.Close();
  gate.Open(block.From(0), false, TableShape{});
  EXPECT_FALSE(gate.Look().Table().HasTable());
  gate.Close();

  gate.Open(block.From(0), false, Table(BlockGate::kMaxColumns, false));
  EXPECT_EQ(gate.Look().Table().ColumnCount(), BlockGate::kMaxColumns);
  BlockGate::View seen = gate.Look();
  long taken = 0;
  while (taken <= 0xFFFF && seen.HasRoomForOneMore()) {
    ASSERT_NE(gate.Take(seen, 0, false), nullptr);
    seen = gate.Look();
    ++taken;
  }
  EXPECT_EQ(taken, 0xFFFF);
  EXPECT_EQ(seen.Offset(), 0u) << "nothing spilled into the offset";
  for (long i = 0; i < taken; ++i) gate.Filled();
  EXPECT_TRUE(gate.Look().HasRoomForOneMore());
  EXPECT_TRUE(gate.Close().has_value());
}

}  // namespace
