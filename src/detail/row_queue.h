#ifndef TABLELOG_DETAIL_ROW_QUEUE_H_
#define TABLELOG_DETAIL_ROW_QUEUE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "detail/row_composer.h"

namespace tablelog::detail {

// Lets threads add rows of texts to a thread-safe log without taking its
// lock for each row. A row takes a ticket with one fetch_add, composes
// itself in the slot of that ticket, outside any lock, and publishes the
// slot. The lock's holder writes the published slots to the file in ticket
// order, and picks each row's colour as it does: every row is composed in
// one colour and drawn in its own when it is written, so that colours
// alternate in the file's order whatever order the rows were composed in.
//
// A row's owner takes the lock and drains the queue at every kDrainEvery-th
// ticket, so that the slots free up for the tickets behind, and whenever
// the rows queued would no longer fit the room left in the file's block:
// the rows queued and the block together never hold more than the block,
// so a crash loses no more than a stream's buffer of the block's size
// would. Every other locked operation closes the queue first and drains
// it whole: a table, a width, a pending highlight or auto-flush change
// only while no row is queued.
//
// A drain by a row's owner waits for a slot that is not yet published only
// briefly: its owner may have been preempted mid-row. It leaves the rest of
// the queue to that owner, who drains once it publishes.
class RowQueue {
 public:
  static constexpr std::uint32_t kSlots = 16;
  static constexpr std::uint32_t kDrainEvery = kSlots / 2;
  static constexpr std::size_t kSlotBytes = 512;

  // How the row of a slot is coloured when it is written.
  enum class Colour : std::uint8_t {
    Alternating,  // drawn in the colour of its place, and counted
    Own,          // its own highlight, and counted
    Void,         // nothing: the row's owner writes it under the lock
  };

  // Left uninitialized until the first Open, so that a log that never
  // queues a row never touches the memory.
  struct Slot {
    // The ticket that may fill the slot next; one more once it is filled.
    std::atomic<std::uint32_t> sequence;
    // Set by a drain that gave up waiting for this slot: its owner drains.
    std::atomic<bool> wanted;
    Colour colour;
    std::uint32_t reserved;  // bytes its ticket counted
    std::uint32_t size;      // bytes of the row
    std::size_t places;      // cells, each with a colour
    std::size_t colorAt[RowComposer::kInlineCells];
    char row[kSlotBytes];
  };

  struct Ticket {
    std::uint32_t number;
    // Bytes of the rows queued with this one and before it.
    std::size_t queued;
  };

  // How long a drain waits for a slot to be published.
  enum class Wait {
    Briefly,  // a few microseconds, then left to the slot's owner
    Fully,    // until it is
  };

  RowQueue() noexcept = default;
  RowQueue(const RowQueue&) = delete;
  RowQueue& operator=(const RowQueue&) = delete;

  bool IsOpen() const noexcept {
    return (word.load(std::memory_order_relaxed) & kOpen) != 0;
  }
  // Whether the queue is open, or opens within a few microseconds.
  bool AwaitOpen() const noexcept;

  // For a row of `bytes` bytes, at most kSlotBytes: its ticket, or nothing
  // when the queue is closed.
  std::optional<Ticket> Take(std::size_t bytes) noexcept;
  // The ticket's slot, once the row of its previous ticket has left it.
  Slot& AwaitSlot(std::uint32_t ticket) noexcept;
  // Hands the filled slot of `ticket` to the drains. True when its owner
  // must drain now: at every kDrainEvery-th ticket, when the queued rows
  // outgrow the block's room, or when a drain left the queue to it.
  bool Publish(const Ticket& ticket, Slot& slot) noexcept;
  // Whether the queued rows up to `ticket` outgrow the block's room, so
  // that its owner drains and waits for every row before its own.
  bool Overflows(const Ticket& ticket) const noexcept {
    return ticket.queued > room.load(std::memory_order_acquire);
  }

  // For the lock's holder: closes the queue, and returns the end of the
  // tickets that are valid, which are then drained.
  std::uint32_t Close() noexcept;
  // For the lock's holder: opens the queue, emptied by draining, in front of
  // a block with `room` bytes left.
  void Open(std::size_t blockRoom) noexcept;
  // For the lock's holder: the end of the tickets taken while the queue is
  // open.
  std::uint32_t Issued() const noexcept {
    return std::uint32_t(word.load(std::memory_order_acquire) >> kTicketShift);
  }
  // For the lock's holder, draining: the slot of the next ticket before
  // `end`, once it is published, for its row to be written and then Pop to
  // free it; null at `end`, or when, waiting Briefly, the slot is not
  // published in time, which its owner then drains. Settle must follow.
  Slot* Next(std::uint32_t end, Wait wait) noexcept;
  void Pop() noexcept;
  // For the lock's holder, after draining: the rows drained leave the count of
  // bytes queued, before a block with `room` bytes left.
  void Settle(std::size_t blockRoom) noexcept;

 private:
  // The word, from its lowest bit: the bytes of the rows queued (28 bits),
  // open, and the next ticket (32 bits), which wraps around.
  static constexpr std::uint64_t kBytes = (std::uint64_t(1) << 28) - 1;
  static constexpr std::uint64_t kOpen = std::uint64_t(1) << 28;
  static constexpr int kTicketShift = 32;

  bool AwaitPublished(Slot& slot, std::uint32_t ticket, Wait wait) noexcept;

  // Every row writes the word; the rows read `room` and the drains write
  // it, so each has a cache line of its own.
  [[maybe_unused]] char apart[64] = {};
  std::atomic<std::uint64_t> word{0};
  [[maybe_unused]] char apartFromWord[64] = {};
  std::atomic<std::size_t> room{0};
  // The lock's holder's alone: the next ticket to drain, and the bytes the
  // drained rows counted.
  std::uint32_t drained = 0;
  std::uint64_t released = 0;
  bool slotsNumbered = false;
  [[maybe_unused]] char apartFromRoom[64] = {};
  Slot slots[kSlots];
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_ROW_QUEUE_H_
