#include "detail/row_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using tablelog::detail::RowQueue;

namespace {

// A queued row that holds only its ticket's number.
void Fill(RowQueue::Slot& slot, std::uint32_t ticket) {
  slot.size = sizeof ticket;
  slot.reserved = 1;
  std::memcpy(slot.row, &ticket, sizeof ticket);
}

std::uint32_t NumberIn(const RowQueue::Slot& slot) {
  std::uint32_t ticket = 0;
  std::memcpy(&ticket, slot.row, sizeof ticket);
  return ticket;
}

// Drains what can be drained up to `end`; returns the numbers of the rows.
std::vector<std::uint32_t> Drain(RowQueue& queue, std::uint32_t end,
                                 RowQueue::Wait wait) {
  std::vector<std::uint32_t> rows;
  while (RowQueue::Slot* slot = queue.Next(end, wait)) {
    rows.push_back(NumberIn(*slot));
    queue.Pop();
  }
  queue.Settle(1000);
  return rows;
}

// The queue is big: it lives on the heap, as in a log's state.
std::unique_ptr<RowQueue> OpenQueue(std::size_t room) {
  auto queue = std::make_unique<RowQueue>();
  queue->Open(room);
  return queue;
}

// Threads fill their slots in whatever order they run; the drains see the
// rows in ticket order, and the tickets go on across a close.
TEST(RowQueue, DrainsInTicketOrderWhateverOrderRowsArePublishedIn) {
  const auto queue = OpenQueue(1000);
  constexpr int kThreads = 4;
  constexpr int kRows = 20000;
  std::mutex drainLock;
  std::vector<std::uint32_t> drained;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRows; ++i) {
        const auto ticket = queue->Take(1);
        ASSERT_TRUE(ticket);
        RowQueue::Slot& slot = queue->AwaitSlot(ticket->number);
        Fill(slot, ticket->number);
        if (queue->Publish(*ticket, slot)) {
          const std::lock_guard<std::mutex> hold(drainLock);
          for (std::uint32_t row :
               Drain(*queue, queue->Issued(), RowQueue::Wait::Briefly)) {
            drained.push_back(row);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::uint32_t end = queue->Close();
  EXPECT_EQ(end, std::uint32_t(kThreads * kRows));
  EXPECT_FALSE(queue->Take(1)) << "closed";
  for (std::uint32_t row : Drain(*queue, end, RowQueue::Wait::Fully)) {
    drained.push_back(row);
  }
  ASSERT_EQ(drained.size(), std::size_t(kThreads * kRows));
  for (std::size_t i = 0; i < drained.size(); ++i) {
    ASSERT_EQ(drained[i], i) << "row " << i;
  }
  queue->Open(1000);
  const auto next = queue->Take(1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->number, end) << "tickets taken while closed are void";
}

// A drain does not wait for a row whose owner stalls: it leaves the queue to
// that owner, whose publication then asks it to drain, in order.
TEST(RowQueue, SlowRowLeavesTheDrainToItsOwner) {
  const auto queue = OpenQueue(1000);
  const auto slow = queue->Take(1);
  ASSERT_TRUE(slow);
  RowQueue::Slot& slowSlot = queue->AwaitSlot(slow->number);
  for (std::uint32_t i = 1; i < RowQueue::kDrainEvery; ++i) {
    const auto ticket = queue->Take(1);
    ASSERT_TRUE(ticket);
    RowQueue::Slot& slot = queue->AwaitSlot(ticket->number);
    Fill(slot, ticket->number);
    EXPECT_EQ(queue->Publish(*ticket, slot), i + 1 == RowQueue::kDrainEvery);
  }
  auto drained = std::async(std::launch::async, [&] {
    return Drain(*queue, queue->Issued(), RowQueue::Wait::Briefly);
  });
  ASSERT_EQ(drained.wait_for(std::chrono::seconds(5)),
            std::future_status::ready)
      << "the drain waits for the slow row";
  EXPECT_TRUE(drained.get().empty()) << "nothing passes the slow row";
  Fill(slowSlot, slow->number);
  EXPECT_TRUE(queue->Publish(*slow, slowSlot)) << "its owner drains";
  const std::vector<std::uint32_t> rows =
      Drain(*queue, queue->Issued(), RowQueue::Wait::Briefly);
  ASSERT_EQ(rows.size(), RowQueue::kDrainEvery);
  for (std::uint32_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], i);
}

// The bytes of queued rows are counted against the block's room: the row
// that outgrows it is told, and a drain gives the bytes back.
TEST(RowQueue, RowsThatOutgrowTheRoomAreTold) {
  const auto queue = OpenQueue(250);
  const auto first = queue->Take(100);
  const auto second = queue->Take(100);
  const auto third = queue->Take(100);
  ASSERT_TRUE(first && second && third);
  EXPECT_FALSE(queue->Overflows(*first));
  EXPECT_FALSE(queue->Overflows(*second));
  EXPECT_TRUE(queue->Overflows(*third));
  for (const auto& ticket : {*first, *second, *third}) {
    RowQueue::Slot& slot = queue->AwaitSlot(ticket.number);
    Fill(slot, ticket.number);
    slot.reserved = 100;
    queue->Publish(ticket, slot);
  }
  while (queue->Next(queue->Issued(), RowQueue::Wait::Fully)) queue->Pop();
  queue->Settle(250);
  const auto fourth = queue->Take(200);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->queued, 200u) << "the drained rows count no more";
  EXPECT_FALSE(queue->Overflows(*fourth));
}

}  // namespace
