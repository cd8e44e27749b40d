#include "detail/threads/block_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tablelog::detail::BlockGate;
using tablelog::detail::TableShape;

namespace {

TableShape Table(int columns, bool widths) {
  return TableShape{}.WithTable(columns, widths);
}

// Places follow each other, counted rows alternate, and the gate shows the
// table it was opened with.
TEST(BlockGate, HandsOutPlacesAndParityInTurn) {
  BlockGate gate;
  EXPECT_FALSE(gate.Look().IsOpen()) << "closed until opened";
  gate.Open(100, true, Table(3, true));
  BlockGate::View seen = gate.Look();
  ASSERT_TRUE(seen.IsOpen());
  EXPECT_EQ(seen.Table().ColumnCount(), 3);
  EXPECT_TRUE(seen.Table().HasWidths());
  EXPECT_EQ(seen.Offset(), 100u);
  EXPECT_TRUE(seen.Odd());

  ASSERT_TRUE(gate.Take(seen, 40, true));
  EXPECT_EQ(seen.Offset(), 100u) << "the place taken";
  gate.Filled();
  seen = gate.Look();
  EXPECT_EQ(seen.Offset(), 140u);
  EXPECT_FALSE(seen.Odd());
  ASSERT_TRUE(gate.Take(seen, 25, false));  // a spanning row: not counted
  gate.Filled();
  seen = gate.Look();
  EXPECT_EQ(seen.Offset(), 165u);
  EXPECT_FALSE(seen.Odd());

  const auto place = gate.Close();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->offset, 165u);
  EXPECT_FALSE(place->odd);
  EXPECT_FALSE(gate.Look().IsOpen());
  EXPECT_FALSE(gate.Close().has_value()) << "not opened since";
}

// A view older than the word takes nothing and learns what the word is.
TEST(BlockGate, StaleViewTakesNothing) {
  BlockGate gate;
  gate.Open(0, false, Table(2, false));
  BlockGate::View first = gate.Look();
  BlockGate::View second = gate.Look();
  ASSERT_TRUE(gate.Take(first, 10, true));
  EXPECT_FALSE(gate.Take(second, 10, true));
  EXPECT_EQ(second.Offset(), 10u) << "the view now shows the word";
  EXPECT_TRUE(second.Odd());
  ASSERT_TRUE(gate.Take(second, 10, true));
  gate.Filled();
  gate.Filled();
  EXPECT_EQ(gate.Close()->offset, 20u);
}

// Closing waits for a row whose place was taken until it is filled, however
// long that takes, and a row can shut the gate, which Close then finds
// where the rows left it.
TEST(BlockGate, CloseWaitsForEveryRowBeingComposed) {
  BlockGate gate;
  gate.Open(0, false, Table(1, false));
  BlockGate::View seen = gate.Look();
  ASSERT_TRUE(gate.Take(seen, 8, true));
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
  EXPECT_EQ(place->offset, 8u);
  EXPECT_TRUE(place->odd);
}

// A closed gate is waited for a while, an open one not at all.
TEST(BlockGate, AwaitOpenWaitsOnlyForAClosedGate) {
  BlockGate gate;
  EXPECT_FALSE(gate.AwaitOpen().IsOpen()) << "it gives up waiting";
  gate.Open(7, true, Table(1, false));
  EXPECT_EQ(gate.AwaitOpen().Offset(), 7u);
}

// Tables the word cannot count, and rows beyond what it can count, send
// the rows to the lock.
TEST(BlockGate, WhatTheWordCannotCountGoesToTheLock) {
  BlockGate gate;
  gate.Open(0, false, Table(BlockGate::kMaxColumns + 1, false));
  EXPECT_FALSE(gate.Look().Table().HasTable());
  gate.Close();
  gate.Open(0, false, TableShape{});
  EXPECT_FALSE(gate.Look().Table().HasTable());
  gate.Close();

  gate.Open(0, false, Table(BlockGate::kMaxColumns, false));
  EXPECT_EQ(gate.Look().Table().ColumnCount(), BlockGate::kMaxColumns);
  BlockGate::View seen = gate.Look();
  long taken = 0;
  while (taken <= 0xFFFF && seen.HasRoomForOneMore()) {
    ASSERT_TRUE(gate.Take(seen, 0, false));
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
