#ifndef TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_
#define TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "detail/threads/table_shape.h"

namespace tablelog::detail {

// Lets threads add rows of texts to the file's block without the log's lock.
// One atomic word says where in the block the next row goes, whether it is
// an odd row (for its colour), what the current table is, and how many rows
// are being composed. A thread takes its row's place, and with it the row's
// colour, in one compare-and-swap of that word, composes the row in its
// place, and then counts itself out of the word. No thread waits for
// another to compose.
//
// The lock's holder closes the gate before it touches the block, the row
// count or the table, and waits until no row is being composed; it then has
// the block to itself, and opens the gate again when it is done. While the
// gate is closed, or a row does not fit what the gate shows, the row takes
// the lock. The word changes with every row, so a row that read it before a
// change of the table cannot take a place after it.
class BlockGate {
 public:
  // What the gate shows a row that would pass it.
  class View {
   public:
    bool IsOpen() const noexcept { return (word & kOpen) != 0; }
    // Where the row would go in the block.
    std::size_t Offset() const noexcept {
      return std::size_t((word >> kOffsetShift) & kMaxOffset);
    }
    // Whether a counted row would be odd.
    bool Odd() const noexcept { return (word & kOdd) != 0; }
    // The current table, its column count and whether it has widths; no
    // table where the gate cannot tell its columns.
    TableShape Table() const noexcept;
    // Whether the word can count one more row being composed: so many at
    // once would need more threads than any machine runs, and the row takes
    // the lock instead.
    bool HasRoomForOneMore() const noexcept {
      return (word & kComposing) != kComposing;
    }

   private:
    friend class BlockGate;
    explicit View(std::uint64_t seen) noexcept : word(seen) {}
    std::uint64_t word;
  };

  // The largest offset the word holds.
  static constexpr std::size_t kMaxOffset = (std::size_t(1) << 22) - 1;
  // Tables of more columns send their rows to the lock.
  static constexpr int kMaxColumns = 126;

  BlockGate() noexcept = default;
  BlockGate(const BlockGate&) = delete;
  BlockGate& operator=(const BlockGate&) = delete;

  View Look() const noexcept {
    return View(word.load(std::memory_order_acquire));
  }
  // What the gate shows once it is open, or after a few microseconds of
  // waiting for it to open.
  View AwaitOpen() const noexcept;
  // Takes `size` bytes at seen.Offset() and, for a `counted` row, its
  // parity, where `seen` has room for one more; false if the gate no longer
  // shows `seen`, which then shows what it does now. A row that took its
  // place must call Filled.
  bool Take(View& seen, std::size_t size, bool counted) noexcept;
  // For a row whose Take lost the word to another: steps back for tens of
  // microseconds before it tries again, and returns what the gate shows
  // then. Rows that all try again at once only take the word's cache line
  // from each other, and moving a line from core to core costs more than
  // composing a row; while they wait, the thread that won keeps the line
  // and writes its next rows at the speed of one thread. Under contention a
  // row may so wait that long; the threads together write more.
  View BackOff() const noexcept;
  // The row of a place taken is composed there.
  void Filled() noexcept { word.fetch_sub(1, std::memory_order_release); }
  // Closes the gate that shows `seen`, for a row that finds the block full
  // and takes the lock to hand it to the stream; false if the gate no
  // longer shows `seen`, which then shows what it does now.
  bool Shut(View& seen) noexcept;

  // Where the block stood when the gate was closed.
  struct Place {
    std::size_t offset;  // bytes in the block, the rows past the gate too
    bool odd;            // the next counted row is odd
  };
  // For the lock's holder: closes the gate and waits until no row that
  // passed it is being composed. Nothing when none can have passed: it has
  // not been opened since the last Close.
  std::optional<Place> Close() noexcept;
  // For the lock's holder: opens the gate with the next row at `offset`
  // (at most kMaxOffset), odd or not, into `table`.
  void Open(std::size_t offset, bool odd, TableShape table) noexcept;

 private:
  // The word, from its lowest bit: the rows being composed (16 bits), the
  // offset (22), odd, open, widths, and the column count plus one (7), or
  // zero where there is no table or one of too many columns.
  static constexpr std::uint64_t kComposing = 0xFFFF;
  static constexpr int kOffsetShift = 16;
  static constexpr std::uint64_t kOdd = std::uint64_t(1) << 38;
  static constexpr std::uint64_t kOpen = std::uint64_t(1) << 39;
  static constexpr std::uint64_t kWidths = std::uint64_t(1) << 40;
  static constexpr int kColumnsShift = 41;

  std::atomic<std::uint64_t> word{0};
  // The lock's holder's alone: whether the gate was opened since the last
  // Close.
  bool opened = false;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_BLOCK_GATE_H_
