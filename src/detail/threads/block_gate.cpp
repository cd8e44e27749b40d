#include "detail/threads/block_gate.h"

#include <chrono>
#include <thread>

#include "detail/debug_assert.h"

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

// How long a row that lost the race for its place steps back: measured
// against shorter and longer waits, this one let four threads write the
// most rows (bench/history-2027-01-05.md).
constexpr std::chrono::microseconds kBackOff{50};

}  // namespace

TableShape BlockGate::View::Table() const noexcept {
  const std::uint64_t columns = (word_ >> kColumnsShift) & 0x7F;
  if (columns == 0) return TableShape{};
  const std::uint64_t widths =
      (word_ & kWidths) != 0 ? TableShape::kWidthsBit : 0;
  const std::uint64_t styled =
      (word_ & kStyled) != 0 ? TableShape::kStyledBit : 0;
  return TableShape{widths | styled | (columns - 1)};
}

BlockGate::View BlockGate::AwaitOpen() const noexcept {
  View seen = Look();
  for (int spins = 0; !seen.IsOpen() && !seen.KeptShut() && spins < 4000;
       ++spins) {
    seen = Look();
  }
  return seen;
}

BlockGate::View BlockGate::BackOff() const noexcept {
  const auto until = std::chrono::steady_clock::now() + kBackOff;
  do {
    for (int i = 0; i < 32; ++i) CpuRelax();
  } while (std::chrono::steady_clock::now() < until);
  return Look();
}

char* BlockGate::Take(View& seen, std::size_t size, bool counted) noexcept {
  return TakePlace(seen, size, counted, 1);
}

char* BlockGate::TakePinned(View& seen, std::size_t size,
                            bool counted) noexcept {
  TABLELOG_ASSERT((seen.word_ & kComposing) != 0);
  return TakePlace(seen, size, counted, 0);
}

char* BlockGate::TakePlace(View& seen, std::size_t size, bool counted,
                           std::uint64_t countedIn) noexcept {
  std::uint64_t next =
      seen.word_ + (std::uint64_t(size) << kOffsetShift) + countedIn;
  if (counted) next ^= kOdd;
  // Acquire, also on failure: the place's bytes were last written, or
  // handed to the stream, by the lock's holder before Open's release store,
  // and the row's writes there must come after that; the lent block pointer
  // read next, or the room a retry checks, must be those of the word seen.
  if (!word_.compare_exchange_strong(seen.word_, next,
                                     std::memory_order_acquire,
                                     std::memory_order_acquire)) {
    return nullptr;
  }
  return block_.load(std::memory_order_relaxed) + seen.Offset();
}

bool BlockGate::Pin(View& seen) noexcept {
  const std::uint64_t next = seen.word_ + 1;
  // Acquire: the table's columns the row reads next were written by the
  // lock's holder before Open's release store.
  if (!word_.compare_exchange_strong(seen.word_, next,
                                     std::memory_order_acquire,
                                     std::memory_order_acquire)) {
    return false;
  }
  seen.word_ = next;
  return true;
}

bool BlockGate::Shut(View& seen) noexcept {
  return word_.compare_exchange_strong(seen.word_, seen.word_ & ~kOpen,
                                       std::memory_order_acquire);
}

void BlockGate::WakeCloser() noexcept {
  const std::lock_guard<std::mutex> hold(sleep_);
  filled_.Get().notify_one();
}

std::optional<BlockGate::Taken> BlockGate::Close() noexcept {
  if (!opened_) return std::nullopt;
  opened_ = false;
  // Closed here, or by a row that found the block full: either way the
  // word shows where the rows that passed have left the block.
  word_.fetch_and(~kOpen, std::memory_order_relaxed);
  // The rows that took places are being composed now, outside any lock,
  // which takes a few dozen nanoseconds. A row whose thread was preempted
  // meanwhile may need this thread's processor: spinning, or yielding to
  // threads of no higher priority, would starve it.
  View closed = Look();
  for (int spins = 0; (closed.word_ & kComposing) != 0 && spins < 1000;
       ++spins) {
    CpuRelax();
    closed = Look();
  }
  if ((closed.word_ & kComposing) != 0) {
    std::unique_lock<std::mutex> hold(sleep_);
    // Set under the mutex, so that the last row either is filled before it
    // and seen here, or sees it and wakes this thread once it waits.
    word_.fetch_or(kCloserSleeps, std::memory_order_acq_rel);
    filled_.Get().wait(hold, [this] {
      return (word_.load(std::memory_order_acquire) & kComposing) == 0;
    });
    word_.fetch_and(~kCloserSleeps, std::memory_order_relaxed);
    closed = Look();
  }
  TABLELOG_ASSERT(!closed.IsOpen() && (closed.word_ & kComposing) == 0);
  TABLELOG_ASSERT(closed.Offset() >= openedAt_);
  return Taken{closed.Offset() - openedAt_, closed.Odd()};
}

void BlockGate::KeepShut() noexcept {
  TABLELOG_ASSERT(!opened_ && !Look().IsOpen() &&
                  (Look().word_ & kComposing) == 0);
  word_.fetch_or(kKeptShut, std::memory_order_release);
}

void BlockGate::Open(Reservation room, bool odd, TableShape table) noexcept {
  // Opened only by the lock's holder, after a Close that left no row
  // being composed, and lending no more of the block than there is.
  TABLELOG_ASSERT(!opened_ && !Look().IsOpen() &&
                  (Look().word_ & kComposing) == 0);
  TABLELOG_ASSERT(room.used <= room.capacity && room.capacity <= kMaxOffset);
  opened_ = true;
  openedAt_ = room.used;
  block_.store(room.block, std::memory_order_relaxed);
  capacity_.store(room.capacity, std::memory_order_relaxed);
  const bool known = table.HasTable() && table.ColumnCount() <= kMaxColumns;
  const std::uint64_t columns =
      known ? std::uint64_t(table.ColumnCount()) + 1 : 0;
  // Nothing else writes the word while it is closed and no row is being
  // composed.
  const std::uint64_t openings =
      ((word_.load(std::memory_order_relaxed) >> kOpeningsShift) + 1) &
      kOpenings;
  word_.store((openings << kOpeningsShift) | (columns << kColumnsShift) |
                  (table.HasWidths() ? kWidths : 0) |
                  (table.IsStyled() ? kStyled : 0) | kOpen | (odd ? kOdd : 0) |
                  (std::uint64_t(room.used) << kOffsetShift),
              std::memory_order_release);
}

}  // namespace tablelog::detail
