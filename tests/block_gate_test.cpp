#include "detail/threads/block_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>

#include "support/thread_control.h"
#endif

using tablelog::detail::BlockGate;
using tablelog::detail::Reservation;
using tablelog::detail::TableShape;
#ifdef __linux__
using testsupport::RunInRealTime;
using testsupport::Sleeps;
using testsupport::ThisThreadId;
#endif

namespace {

// A block of 256 bytes, `used` of them before the gate opens.
struct Block {
  char bytes[256] = {};
  Reservation From(std::size_t used) { return {bytes, used, sizeof bytes}; }
};

TableShape Table(int columns, bool widths, bool styled = false) {
  return TableShape{}.WithTable(columns, widths, styled);
}

// Places follow each other, counted rows alternate, and the gate shows the
// table it was opened with.
TEST(BlockGate, HandsOutPlacesAndParityInTurn) {
  BlockGate gate;
  Block block;
  EXPECT_FALSE(gate.Look().IsOpen()) << "closed until opened";
  gate.Open(block.From(100), true, Table(3, true, true));
  BlockGate::View seen = gate.Look();
  ASSERT_TRUE(seen.IsOpen());
  EXPECT_EQ(seen.Table().ColumnCount(), 3);
  EXPECT_TRUE(seen.Table().HasWidths());
  EXPECT_TRUE(seen.Table().IsStyled());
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

// A view read before the gate was closed and opened again at the same
// offset, parity and table takes nothing: the lock's holder may have
// changed the block meanwhile, or lent other room of it.
TEST(BlockGate, ViewFromBeforeAReopeningTakesNothing) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(40), true, Table(2, false));
  BlockGate::View stale = gate.Look();
  ASSERT_TRUE(gate.Close().has_value());
  gate.Open(block.From(40), true, Table(2, false));
  EXPECT_EQ(gate.Take(stale, 10, true), nullptr);
  EXPECT_EQ(gate.Take(stale, 10, true), block.bytes + 40)
      << "the view now shows the gate reopened";
  gate.Filled();
  EXPECT_EQ(gate.Close()->bytes, 10u);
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

// A gate kept shut, for as long as every row must take the lock, says so
// to the rows that look, until the lock's holder opens it again; a Close
// between those finds nothing to take back.
TEST(BlockGate, KeptShutUntilOpenedAgain) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(2, false));
  ASSERT_TRUE(gate.Close().has_value());
  EXPECT_FALSE(gate.Look().KeptShut()) << "only closed, for a while";
  gate.KeepShut();
  EXPECT_TRUE(gate.Look().KeptShut());
  EXPECT_FALSE(gate.Look().IsOpen());
  EXPECT_TRUE(gate.AwaitOpen().KeptShut()) << "nothing to wait for";
  EXPECT_FALSE(gate.Close().has_value());
  EXPECT_TRUE(gate.Look().KeptShut()) << "a Close keeps it so";
  gate.Open(block.From(5), true, Table(2, false));
  const BlockGate::View seen = gate.Look();
  EXPECT_TRUE(seen.IsOpen());
  EXPECT_FALSE(seen.KeptShut());
  EXPECT_EQ(seen.Offset(), 5u);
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
  while (taken <= 0x7FFF && seen.HasRoomForOneMore()) {
    ASSERT_NE(gate.Take(seen, 0, false), nullptr);
    seen = gate.Look();
    ++taken;
  }
  EXPECT_EQ(taken, 0x7FFF);
  EXPECT_EQ(seen.Offset(), 0u) << "nothing spilled into the offset";
  EXPECT_FALSE(seen.Table().IsStyled()) << "nor into the styled mark";
  for (long i = 0; i < taken; ++i) gate.Filled();
  EXPECT_TRUE(gate.Look().HasRoomForOneMore());
  EXPECT_TRUE(gate.Close().has_value());
}

#ifdef __linux__
// A closer of a higher real-time priority than a row's thread, on the same
// processor, waits for that row without starving it: the row's thread gets
// the processor and fills its place. A closer that only spins and yields
// never lets it run; the watchdog then fills the place itself so that the
// test ends, and fails.
TEST(BlockGate, CloserOfHigherPriorityLetsTheRowFinish) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(1, false));
  std::promise<std::string> refused;
  std::atomic<bool> closed{false};
  std::atomic<bool> filledByWatchdog{false};
  std::atomic<bool> rowFilled{false};
  std::thread row([&] {
    std::string why;
    if (!RunInRealTime(1, why)) {
      refused.set_value(why);
      return;
    }
    BlockGate::View seen = gate.Look();
    if (gate.Take(seen, 8, true) == nullptr) {
      refused.set_value("the place was not taken");
      return;
    }
    refused.set_value("");
    // The closer starts on this processor at this thread's priority, raises
    // its own and closes the gate at once, before this thread runs again.
    std::atomic<bool> closing{false};
    std::thread closer([&] {
      std::string ignored;
      RunInRealTime(2, ignored);
      closing = true;
      gate.Close();
      closed = true;
    });
    while (!closing) sched_yield();
    if (!filledByWatchdog.exchange(true)) {
      rowFilled = true;
      gate.Filled();
    }
    closer.join();
  });
  const std::string why = refused.get_future().get();
  if (!why.empty()) {
    row.join();
    GTEST_SKIP() << "real-time priorities not available here: " << why;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!filledByWatchdog.exchange(true)) gate.Filled();
  row.join();
  EXPECT_TRUE(rowFilled) << "the closer starved the row it waited for";
}

// A child forked while the parent's closer sleeps for a row being composed
// lets its copy of the gate go, and the copy's end does not wait for the
// closer, which is the parent's.
TEST(BlockGate, ChildLetsGoOfAGateWhoseCloserSleeps) {
  BlockGate gate;
  Block block;
  gate.Open(block.From(0), false, Table(1, false));
  BlockGate::View seen = gate.Look();
  ASSERT_NE(gate.Take(seen, 8, true), nullptr);
  std::atomic<long> closerTid{0};
  std::thread closer([&] {
    closerTid = ThisThreadId();
    gate.Close();
  });
  while (closerTid == 0 || !Sleeps(closerTid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::alarm(10);  // an end that waits is cut by SIGALRM
    gate.LetGoInChild();
    gate.~BlockGate();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  gate.Filled();
  closer.join();
  ASSERT_TRUE(WIFEXITED(status))
      << "the child ended by signal " << WTERMSIG(status);
}
#endif

}  // namespace
