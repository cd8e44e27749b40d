#ifndef TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_
#define TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "detail/io/document_writer.h"
#include "detail/threads/fork_safe_condition.h"
#include "detail/threads/table_shape.h"
#include "detail/threads/thread_annotations.h"

namespace tablelog::detail {

// Lets threads add rows of texts to the document's block without the log's
// lock. One atomic word says where in the block the next row goes, whether
// it is an odd row (for its colour), what the current table is, and how many
// rows are being composed. A thread takes its row's place, and with it the
// row's colour, in one compare-and-swap of that word, composes the row in its
// place, and then counts itself out of the word. No thread waits for another
// to compose.
//
// The word's states, as its open bit and its count of rows being composed
// show them:
//
//   open  composing  state
//   ----  ---------  ---------------------------------------------------------
//   no    0          closed: the lock's holder has the block, the row count
//                    and the table to itself (the BlockGate capability)
//   yes   0          open: a row takes its place with one compare-and-swap
//   yes   n > 0      open, n rows being composed in the places they took
//   no    n > 0      closing, by the lock's holder or by a row that found the
//                    block full: no place is taken, and Close waits for n = 0
//
// The lock's holder closes the gate before it touches the block, the row
// count or the table; to Clang's analysis the gate is a capability that the
// holder acquires by closing it, and fields that rows past it would see are
// guarded by it. Close gives back what the rows that passed used of the
// reservation Open lent them, and the holder commits it to the document. A
// closed gate, or a row that does not fit what the gate shows, sends the row
// to the lock. The word changes with every row and counts the openings of
// the gate, so a row that read it before a change of the table, of the
// block's bytes or of the room lent cannot take a place after it.
class TABLELOG_CAPABILITY("gate") BlockGate {
 public:
  // What the gate shows a row that would pass it.
  class View {
   public:
    bool IsOpen() const noexcept { return (word_ & kOpen) != 0; }
    // Closed for as long as something lasts that sends every row to the
    // lock (a pending highlight, auto-flush, a column's style, a failed
    // file): a row goes there at once instead of waiting for it to open.
    bool KeptShut() const noexcept { return (word_ & kKeptShut) != 0; }
    // Where the row would go in the block.
    std::size_t Offset() const noexcept {
      return std::size_t((word_ >> kOffsetShift) & kMaxOffset);
    }
    // Whether a counted row would be odd.
    bool Odd() const noexcept { return (word_ & kOdd) != 0; }
    // The current table, its column count and whether it has widths; no
    // table where the gate cannot tell its columns.
    TableShape Table() const noexcept;
    // Whether the word can count one more row being composed: so many at
    // once would need more threads than any machine runs, and the row takes
    // the lock instead.
    bool HasRoomForOneMore() const noexcept {
      return (word_ & kComposing) != kComposing;
    }

   private:
    friend class BlockGate;
    explicit View(std::uint64_t seen) noexcept : word_(seen) {}
    std::uint64_t word_;
  };

  // The largest offset the word holds.
  static constexpr std::size_t kMaxOffset = (std::size_t(1) << 22) - 1;
  // Tables of more columns send their rows to the lock.
  static constexpr int kMaxColumns = 126;

  BlockGate() noexcept = default;
  BlockGate(const BlockGate&) = delete;
  BlockGate& operator=(const BlockGate&) = delete;

  View Look() const noexcept {
    return View(word_.load(std::memory_order_acquire));
  }
  // What the gate shows once it is open, or after a few microseconds of
  // waiting for it to open.
  View AwaitOpen() const noexcept;
  // Whether a row of `size` bytes fits the lent block at seen.Offset().
  bool HasRoom(View seen, std::size_t size) const noexcept {
    return size <= capacity_.load(std::memory_order_relaxed) - seen.Offset();
  }
  // Takes `size` bytes at seen.Offset() and, for a `counted` row, its
  // parity, where `seen` has room for one more and HasRoom; returns where
  // the row goes, or null if the gate no longer shows `seen`, which then
  // shows what it does now. A row that took its place must call Filled.
  char* Take(View& seen, std::size_t size, bool counted) noexcept;
  // Counts a row in as being composed before it takes a place, where `seen`
  // has room for one more: the lock's holder then waits for it before it
  // changes the table, so the row may read the table's columns to measure
  // itself. False if the gate no longer shows `seen`, which then shows what
  // it does now; true with `seen` showing the row counted in. A row pinned
  // must call Filled, whether or not it took a place.
  bool Pin(View& seen) noexcept;
  // For a pinned row: takes `size` bytes at seen.Offset() and, for a
  // `counted` row, its parity, where HasRoom; returns where the row goes,
  // or null if the gate no longer shows `seen`, which then shows what it
  // does now.
  char* TakePinned(View& seen, std::size_t size, bool counted) noexcept;
  // For a row whose Take lost the word to another: steps back for tens of
  // microseconds before it tries again, and returns what the gate shows
  // then. Rows that all try again at once only take the word's cache line
  // from each other, and moving a line from core to core costs more than
  // composing a row; while they wait, the thread that won keeps the line
  // and writes its next rows at the speed of one thread. Under contention a
  // row may so wait that long; the threads together write more.
  View BackOff() const noexcept;
  // The row of a place taken is composed there.
  // Wakes a Close that sleeps for the last row being composed.
  void Filled() noexcept {
    const std::uint64_t before = word_.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & kCloserSleeps) != 0 && (before & kComposing) == 1) {
      WakeCloser();
    }
  }
  // Closes the gate that shows `seen`, for a row that finds the block full
  // and takes the lock to hand it to the stream; false if the gate no
  // longer shows `seen`, which then shows what it does now.
  bool Shut(View& seen) noexcept;

  // What the rows that passed the gate left when it was closed.
  struct Taken {
    std::size_t bytes;  // of the lent reservation, to be committed
    bool odd;           // the next counted row is odd
  };
  // For the lock's holder: closes the gate and waits until no row that
  // passed it is being composed: it spins briefly, then sleeps until the
  // last of them is filled, so that a closer of a higher priority on the
  // same processor lets that row's thread run. Nothing when none can have
  // passed: it has not been opened since the last Close.
  std::optional<Taken> Close() noexcept;
  // For the lock's holder: lends rows the reservation `room` of the block
  // (its capacity at most kMaxOffset), the next counted row odd or not,
  // into `table`.
  void Open(Reservation room, bool odd, TableShape table) noexcept;
  // For the lock's holder, with the gate closed: marks it kept shut until
  // the next Open.
  void KeepShut() noexcept;
  // In a forked child, whose copy of the gate may show a closer of the
  // parent asleep: the gate is let go of without being torn down.
  void LetGoInChild() noexcept { filled_.LeaveToParent(); }

 private:
  // The word, from its lowest bit: the rows being composed (15 bits), styled
  // (a column has an alignment or style of its own), the offset (22), odd,
  // open, widths, the column count plus one (7), or zero
  // where there is no table or one of too many columns, the openings of the
  // gate (14), so that a row that read the word before the gate was closed
  // and opened again with other room lent finds it changed, whether the
  // gate is kept shut, and whether Close sleeps for the rows being
  // composed.
  static constexpr std::uint64_t kComposing = 0x7FFF;
  static constexpr std::uint64_t kStyled = std::uint64_t(1) << 15;
  static constexpr int kOffsetShift = 16;
  static constexpr std::uint64_t kOdd = std::uint64_t(1) << 38;
  static constexpr std::uint64_t kOpen = std::uint64_t(1) << 39;
  static constexpr std::uint64_t kWidths = std::uint64_t(1) << 40;
  static constexpr int kColumnsShift = 41;
  static constexpr int kOpeningsShift = 48;
  static constexpr std::uint64_t kOpenings = 0x3FFF;
  static constexpr std::uint64_t kKeptShut = std::uint64_t(1) << 62;
  static constexpr std::uint64_t kCloserSleeps = std::uint64_t(1) << 63;

  // The fields tile the word, each apart from the others.
  static constexpr std::uint64_t kOffsetField = std::uint64_t(kMaxOffset)
                                                << kOffsetShift;
  static constexpr std::uint64_t kColumnsField = std::uint64_t(0x7F)
                                                 << kColumnsShift;
  static constexpr std::uint64_t kOpeningsField = kOpenings << kOpeningsShift;
  static_assert(kComposing + 1 == kStyled &&
                kStyled << 1 == std::uint64_t(1) << kOffsetShift);
  static_assert((kOffsetField + (std::uint64_t(1) << kOffsetShift)) == kOdd);
  static_assert(kOdd << 1 == kOpen && kOpen << 1 == kWidths &&
                kWidths << 1 == std::uint64_t(1) << kColumnsShift);
  static_assert(kColumnsField + (std::uint64_t(1) << kColumnsShift) ==
                std::uint64_t(1) << kOpeningsShift);
  static_assert(kOpeningsField + (std::uint64_t(1) << kOpeningsShift) ==
                    kKeptShut &&
                kKeptShut << 1 == kCloserSleeps);
  static_assert(kMaxColumns + 1 <= 0x7F);

  void WakeCloser() noexcept;
  // Take's and TakePinned's compare-and-swap, which counts the row in as
  // being composed by `countedIn`.
  char* TakePlace(View& seen, std::size_t size, bool counted,
                  std::uint64_t countedIn) noexcept;

  std::atomic<std::uint64_t> word_{0};
  // The reservation lent: the block, and the room of it rows may take.
  // Atomic so that a row that read an older word may read them while Open
  // writes them again; such a row's compare-and-swap fails.
  std::atomic<char*> block_{nullptr};
  std::atomic<std::size_t> capacity_{0};
  // The lock's holder's alone: whether the gate was opened since the last
  // Close, and the block's bytes when it was.
  bool opened_ = false;
  std::size_t openedAt_ = 0;
  // Where Close sleeps, and the last row being composed wakes it.
  std::mutex sleep_;
  ForkSafeCondition filled_;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_
