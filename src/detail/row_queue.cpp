#include "detail/row_queue.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || \
    defined(_M_IX86)
#include <immintrin.h>
#endif

namespace tablelog::detail {

namespace {

// Tells the processor that this thread only waits, which spares the other
// thread of its core and the power a busy loop draws.
void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || \
    defined(_M_IX86)
  _mm_pause();
#endif
}

// A row is composed in well under a microsecond; a slot that stays
// unpublished for this many pauses (tens of microseconds) most likely
// belongs to a thread that was preempted.
constexpr int kBriefWait = 2000;

// Waits until `done` holds: spinning first, then giving the processor to
// the thread it waits for, which may be waiting for one.
template <class Done>
void SpinUntil(Done done) noexcept {
  for (int spins = 0; !done(); ++spins) {
    if (spins < kBriefWait) {
      CpuRelax();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace

bool RowQueue::AwaitOpen() const noexcept {
  for (int spins = 0; spins < kBriefWait; ++spins) {
    if (IsOpen()) return true;
    CpuRelax();
  }
  return IsOpen();
}

std::optional<RowQueue::Ticket> RowQueue::Take(std::size_t bytes) noexcept {
  const std::uint64_t before = word.fetch_add(
      (std::uint64_t(1) << kTicketShift) | bytes, std::memory_order_acquire);
  if ((before & kOpen) == 0) return std::nullopt;
  return Ticket{std::uint32_t(before >> kTicketShift),
                std::size_t(before & kBytes) + bytes};
}

RowQueue::Slot& RowQueue::AwaitSlot(std::uint32_t ticket) noexcept {
  Slot& slot = slots[ticket % kSlots];
  // The drains of the rows before free it: the owners of those rows drain
  // without waiting for this one.
  SpinUntil(
      [&] { return slot.sequence.load(std::memory_order_acquire) == ticket; });
  return slot;
}

bool RowQueue::Publish(const Ticket& ticket, Slot& slot) noexcept {
  // Sequentially consistent, with `wanted` in AwaitPublished: either the
  // drain sees the slot published, or its owner sees that it is wanted.
  slot.sequence.store(ticket.number + 1, std::memory_order_seq_cst);
  return (ticket.number + 1) % kDrainEvery == 0 || Overflows(ticket) ||
         slot.wanted.load(std::memory_order_seq_cst);
}

std::uint32_t RowQueue::Close() noexcept {
  const std::uint64_t before =
      word.fetch_and(~kOpen, std::memory_order_acquire);
  // Tickets taken while it was closed were never valid.
  if ((before & kOpen) == 0) return drained;
  return std::uint32_t(before >> kTicketShift);
}

void RowQueue::Open(std::size_t blockRoom) noexcept {
  if (!slotsNumbered) {
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      slots[i].sequence.store(drained + i, std::memory_order_relaxed);
      slots[i].wanted.store(false, std::memory_order_relaxed);
    }
    slotsNumbered = true;
  }
  released = 0;
  room.store(blockRoom, std::memory_order_relaxed);
  // Tickets continue from the last one drained; the rows that took one
  // while the queue was closed saw it closed, and the bytes they counted
  // go with this store.
  word.store((std::uint64_t(drained) << kTicketShift) | kOpen,
             std::memory_order_release);
}

void RowQueue::Settle(std::size_t blockRoom) noexcept {
  // The room first: a row that counts its bytes after the release below
  // sees this room, and one that counted them before counts the drained
  // rows too, which errs on the safe side.
  room.store(blockRoom, std::memory_order_release);
  if (released != 0) word.fetch_sub(released, std::memory_order_release);
  released = 0;
}

bool RowQueue::AwaitPublished(Slot& slot, std::uint32_t ticket,
                              Wait wait) noexcept {
  const auto published = [&] {
    return slot.sequence.load(std::memory_order_acquire) == ticket + 1;
  };
  if (wait == Wait::Fully) {
    SpinUntil(published);
    return true;
  }
  for (int spins = 0; spins < kBriefWait; ++spins) {
    if (published()) return true;
    CpuRelax();
  }
  slot.wanted.store(true, std::memory_order_seq_cst);
  return slot.sequence.load(std::memory_order_seq_cst) == ticket + 1;
}

RowQueue::Slot* RowQueue::Next(std::uint32_t end, Wait wait) noexcept {
  if (std::int32_t(end - drained) <= 0) return nullptr;
  Slot& slot = slots[drained % kSlots];
  return AwaitPublished(slot, drained, wait) ? &slot : nullptr;
}

void RowQueue::Pop() noexcept {
  Slot& slot = slots[drained % kSlots];
  released += slot.reserved;
  slot.wanted.store(false, std::memory_order_relaxed);
  slot.sequence.store(drained + kSlots, std::memory_order_release);
  ++drained;
}

}  // namespace tablelog::detail
