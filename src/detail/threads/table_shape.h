#ifndef TABLELOG_DETAIL_THREADS_TABLE_SHAPE_H_
#define TABLELOG_DETAIL_THREADS_TABLE_SHAPE_H_

#include <cstddef>
#include <cstdint>

namespace tablelog::detail {

// What a row composed outside the lock needs to know of the table, in one
// word so that one load sees all of it at once: the column count (bits 0 to
// 31, all set without a table), whether any width attribute is set (bit 32),
// whether any column has an alignment or style of its own (bit 33) and a
// count of changes (the rest), so that a row composed for an older table is
// noticed under the lock and composed again.
struct TableShape {
  static constexpr std::uint64_t kNoTable = 0xFFFFFFFF;
  static constexpr std::uint64_t kWidthsBit = std::uint64_t(1) << 32;
  static constexpr std::uint64_t kStyledBit = std::uint64_t(1) << 33;
  static constexpr std::uint64_t kChange = std::uint64_t(1) << 34;

  std::uint64_t word = kNoTable;

  bool HasTable() const noexcept { return (word & kNoTable) != kNoTable; }
  int ColumnCount() const noexcept { return int(word & kNoTable); }
  bool HasWidths() const noexcept { return (word & kWidthsBit) != 0; }
  bool IsStyled() const noexcept { return (word & kStyledBit) != 0; }

  // Whether a row of `count` texts, spanning or not, fits the table; a
  // spanning row takes one text at most and needs a column to span.
  bool Fits(std::size_t count, bool span) const noexcept {
    return HasTable() && count <= std::size_t(ColumnCount()) &&
           (!span || (ColumnCount() > 0 && count <= 1));
  }

  // The shape after this one once a table of `columnCount` columns is
  // current, with or without widths.
  TableShape WithTable(int columnCount, bool anyWidth,
                       bool styled = false) const noexcept {
    const std::uint64_t widths = anyWidth ? kWidthsBit : 0;
    const std::uint64_t style = styled ? kStyledBit : 0;
    return {NextChange() | widths | style | std::uint32_t(columnCount)};
  }
  // The shape after this one once there is no table.
  TableShape WithoutTable() const noexcept { return {NextChange() | kNoTable}; }

 private:
  std::uint64_t NextChange() const noexcept {
    return (word & ~(kChange - 1)) + kChange;
  }
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_TABLE_SHAPE_H_
