#ifndef TABLELOG_DETAIL_LOG_LOG_TABLE_H_
#define TABLELOG_DETAIL_LOG_LOG_TABLE_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "detail/log/row_request.h"
#include "detail/markup/plain_row.h"
#include "detail/markup/row_composer.h"
#include "detail/markup/table_column.h"
#include "detail/threads/table_shape.h"
#include "tablelog/cell_font.h"
#include "tablelog/options.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// A log's open table: its columns, and the heads its rows open their cells
// with, made from the columns once for every change of the table rather
// than once a row: the spanning rows' head, each aligned column's heads in
// both row colours, and the heads of the last font's cells. It knows
// nothing of locks: the log changes it only with the gate closed, under
// the lock, and rows past the gate read it only while pinned.
class LogTable {
 public:
  LogTable() noexcept = default;
  LogTable(const LogTable&) = delete;
  LogTable& operator=(const LogTable&) = delete;

  // The row colours every head is drawn in, set by Open before any table.
  void SetColors(RgbColor even, RgbColor odd) noexcept;

  // Makes a table of `count` columns, none of them set; false, with no
  // table, when their memory cannot be had.
  bool Create(int count) noexcept;
  void Release() noexcept;

  bool IsOpen() const noexcept { return columns_ != nullptr; }
  // One compare for the range: a negative column is a large unsigned one,
  // and the count is never negative.
  bool IsColumn(int column) const noexcept {
    return columns_ != nullptr && unsigned(column) < unsigned(count_);
  }
  // The text of `column`, which must be IsColumn: set for the next rows of
  // the column texts, without changing the table's heads.
  TableColumn& TextColumn(int column) noexcept { return columns_[column]; }

  // The settings of `column`, which must be IsColumn: each makes the heads
  // again. SetWidth is false, changing nothing, for a width it refuses.
  bool SetWidth(int column, int width, bool inPixels) noexcept;
  void SetAlign(int column, CellAlign align) noexcept;
  void SetPreformatted(int column, bool preformatted) noexcept;

  // What rows outside the lock are told of the table, after `previous`.
  TableShape ShapeAfter(TableShape previous) const noexcept {
    return columns_ ? previous.WithTable(count_, anyWidth_, anyStyle_)
                    : previous.WithoutTable();
  }
  // The table of `shape` (ShapeAfter's), as rows under the lock or pinned
  // past the gate read it.
  TableSnapshot Snapshot(TableShape shape) const noexcept {
    return {shape, columns_.get(), &spanHead_};
  }

  const SpanHead& SpanRowHead() const noexcept { return spanHead_; }
  const AlignedCellHeads& AlignedHeads() const noexcept {
    return alignedHeads_;
  }
  // The bytes of the aligned heads of a row's cells together (data or
  // header, odd or even), 0 where the table has no such heads: what a row
  // past the gate reads before it takes its place, to count its bytes.
  // Atomic, since it may read them while the table changes: its place's
  // compare-and-swap then fails, and it reads them again.
  std::size_t AlignedLength(bool header, bool odd) const noexcept {
    return alignedLengths_[header][odd].load(std::memory_order_relaxed);
  }
  // The heads of `header` rows of the table in `font`, whose opening is
  // `opening`'s: those of the last such row, or made now; null where a head
  // does not fit. Inline: every row in a font asks.
  [[gnu::always_inline]] const FontCellHeads* FontHeads(
      const CellFont& font, bool header, FontOpening& opening) noexcept {
    return fontHeads_.AreFor(font, header, std::size_t(count_)) ||
                   MakeFontHeads(font, header, opening)
               ? &fontHeads_
               : nullptr;
  }

 private:
  bool MakeFontHeads(const CellFont& font, bool header,
                     FontOpening& opening) noexcept;
  // After every change of the columns or the colours.
  void MakeHeads() noexcept;

  std::unique_ptr<TableColumn[]> columns_;
  int count_ = 0;
  bool anyWidth_ = false;
  // Some column has an alignment or a style of its own.
  bool anyStyle_ = false;
  RgbColor even_ = 0xFFFFFF;
  RgbColor odd_ = 0xF0F0F0;
  SpanHead spanHead_;
  AlignedCellHeads alignedHeads_;
  std::atomic<std::size_t> alignedLengths_[2][2] = {};
  FontCellHeads fontHeads_;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_LOG_TABLE_H_
