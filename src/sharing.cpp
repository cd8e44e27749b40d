#include <cstddef>
#include <cstring>
#include <optional>

#include "detail/log/row_request.h"
#include "detail/markup/row_composer.h"
#include "detail/threads/block_gate.h"
#include "log_state.h"
#include "tablelog/html_log.h"

// How the threads of a thread-safe log share the document's block. The
// second thread to enter the log's lock opens the gate for good; from
// then on the lock's holder closes it (GateClosed, in log_state.h, inline
// in every call), takes back what the rows past it added and opens it again
// at the end of its call, or keeps it shut while every row must take the
// lock; and rows of given cells pass it, added to the block without the
// lock while it is open.

namespace tablelog {

// Called by the gate's closer only, which is about to hold the gate.
void detail::LogState::TakeBlockBack() noexcept {
  if (const std::optional<detail::BlockGate::Taken> taken = gate_.Close()) {
    writer_.Commit(taken->bytes);
    if (taken->bytes != 0) partHasRow_ = true;
    oddRow_ = taken->odd;
  }
}

void detail::LogState::OpenGate() noexcept {
  if (!GateMayOpen() || !writer_.IsOpen() || writer_.Failed() ||
      settings_->highlight || settings_->autoFlush) {
    gate_.KeepShut();
    return;
  }
  gate_.Open(PartRoom(writer_.Reserve()), oddRow_,
             detail::TableShape{shape_.load(std::memory_order_relaxed)});
}

detail::LogState::GatePass detail::LogState::PassGate(detail::RowRequest& row,
                                                      GateWait wait) noexcept {
  // The row that flushes does so under the lock, as do rows of the
  // columns' texts, which only the lock's holder reads.
  if (FlushDue() || !row.cells.givenTexts) return GatePass::TakeLock;
  detail::FontOpening font;
  const detail::FontOpening* opening =
      row.font ? &font.For(*row.font) : nullptr;
  // A plain row is composed here first, in the flat pass and the colour of
  // the place it sees or its own highlight, then copied to the place it
  // takes: the pass writes past a row's end, which in the block is another
  // row's. Any other is measured, then composed in its place.
  bool plain =
      row.font == nullptr && !row.IsSpan() && rowRules_.maxCellBytes == 0;
  detail::PlainRowPiece highlightHead;
  if (plain && row.ownHighlight != nullptr) {
    highlightHead = detail::MakeCellHead(row.cells.header, *row.ownHighlight);
  }
  char composed[kPlainRowMax];
  detail::BlockGate::View seen = gate_.Look();
  const detail::RowCells* cells = nullptr;
  RgbColor background = 0;
  std::size_t size = 0;
  // What the row was made for: its table's columns, the colour's parity
  // (plain) or digits, and its columns' heads' bytes (aligned), which are
  // all that change its bytes' count.
  int madeColumns = -1;
  int madeColor = -1;
  std::size_t madeAligned = 0;
  for (;;) {
    if (!seen.IsOpen()) {
      // Most often the gate is closed for as long as the lock's holder
      // hands a full block to the stream: a row that waits for it to open
      // costs less than one that queues for the lock.
      if (wait == GateWait::No || seen.KeptShut()) return GatePass::TakeLock;
      seen = gate_.AwaitOpen();
      wait = GateWait::No;  // once
      continue;
    }
    const detail::TableSnapshot table{seen.Table()};
    // A part repeats its table's last header row, which is noted under
    // the lock.
    if (!detail::Fits(row, table) || (row.cells.header && inParts_)) {
      return GatePass::TakeLock;
    }
    const int columns = table.shape.ColumnCount();
    plain = plain && std::size_t(columns) <= detail::RowComposer::kInlineCells;
    // The gate is open only while no highlight is pending.
    const detail::RowPaint paint = colors_.Paint(row, nullptr, seen.Odd());
    // A plain row of a table whose columns stand as they say is measured
    // with the bytes of its columns' heads, and composed from those heads
    // only once its place counts it in (AlignedRowPastGate).
    std::size_t aligned = 0;
    if (!detail::NeedsNoColumns(row, table)) {
      if (plain && paint.ByParity()) {
        aligned = AlignedLengthPastGate(row.cells.header, paint.odd);
      }
      if (aligned == 0) return PassGateWithColumns(row, seen, opening);
    }
    background = paint.color;
    const int color =
        plain ? int(paint.odd) : detail::HexDigits(background.value);
    if (columns != madeColumns || color != madeColor ||
        aligned != madeAligned) {
      if (aligned != 0) {
        size =
            plainComposer_.MeasureAligned(row.cells, aligned, kAlignedRowMax);
        // A number, or too long for the flat pass: the general composer
        // takes it, pinned.
        if (size == 0) return PassGateWithColumns(row, seen, opening);
      } else {
        const char* end = nullptr;
        if (plain) {
          const detail::PlainRowPiece& head =
              paint.ByParity()
                  ? plainComposer_.CellHead(row.cells.header, paint.odd)
                  : highlightHead;
          end = plainComposer_.Compose(row.cells, nullptr, std::size_t(columns),
                                       head, composed,
                                       detail::RowComposer::kInlineBytes +
                                           detail::PlainRowComposer::kSlack);
        }
        if (end != nullptr) {
          size = std::size_t(end - composed);
        } else {
          // A value that is a number, or a row too long for the pass.
          plain = false;
          cells = &row.LandIn(table, opening);
          size = detail::RowComposer::Measure(*cells, background);
          if (!detail::RowComposer::FitsInline(*cells, size)) {
            return GatePass::TakeLock;
          }
        }
      }
      madeColumns = columns;
      madeColor = plain ? color : detail::HexDigits(background.value);
      madeAligned = aligned;
    }
    if (!seen.HasRoomForOneMore()) return GatePass::TakeLock;
    if (gate_.HasRoom(seen, size)) {
      if (char* place = gate_.Take(seen, size, row.IsCounted())) {
        if (aligned != 0) {
          AlignedRowPastGate(row, std::size_t(columns), paint.odd, size, place);
        } else if (plain) {
          std::memcpy(place, composed, size);
        } else {
          detail::RowComposer::ComposeAt(*cells, background, place);
        }
        gate_.Filled();
        return GatePass::Passed;
      }
      seen = gate_.BackOff();
    } else if (wait == GateWait::No || gate_.Shut(seen)) {
      // The block is full, and this row hands it to the stream under the
      // lock; the gate it shut keeps the rows behind it waiting there.
      return GatePass::TakeLock;
    }
  }
}

// The place counts the row in, so that the lock's holder, who changes the
// columns' heads only with the gate closed, waits for it: the heads are
// those whose bytes the row was measured by (LogTable::AlignedLength),
// since the place's compare-and-swap found the gate as the row saw it when
// it read them. A pin of its own before it measures, as rows of other
// columns take, would move the gate's cache line once more a row.
void detail::LogState::AlignedRowPastGate(const detail::RowRequest& row,
                                          std::size_t cellCount, bool odd,
                                          std::size_t size,
                                          char* place) noexcept {
  char bytes[kAlignedRowMax];
  [[maybe_unused]] const char* end =
      plainComposer_.ComposeAligned(row.cells, nullptr, PinnedAlignedHeads(),
                                    cellCount, odd, bytes, sizeof bytes);
  TABLELOG_ASSERT(end != nullptr && std::size_t(end - bytes) == size);
  std::memcpy(place, bytes, size);
}

// A row whose cells open with their columns' heads (an alignment or style
// of a column's own, or the widths of a font or spanning row) first counts
// itself in at the gate, so that the table cannot change under it, then
// reads the columns, measures itself and takes its place: two
// compare-and-swaps where a plain row needs one, and no lock.
detail::LogState::GatePass detail::LogState::PassGateWithColumns(
    detail::RowRequest& row, detail::BlockGate::View seen,
    const detail::FontOpening* opening) noexcept {
  for (;;) {
    if (!seen.IsOpen() || !seen.HasRoomForOneMore()) return GatePass::TakeLock;
    if (gate_.Pin(seen)) break;
    seen = gate_.BackOff();
  }
  const detail::TableSnapshot table = PinnedTable(seen);
  const detail::RowCells& cells = row.LandIn(table, opening);
  GatePass pass = GatePass::TakeLock;
  while (seen.IsOpen()) {
    const RgbColor background = colors_.Paint(row, nullptr, seen.Odd()).color;
    const std::size_t size = detail::RowComposer::Measure(cells, background);
    if (!detail::RowComposer::FitsInline(cells, size) ||
        !gate_.HasRoom(seen, size)) {
      break;
    }
    if (char* place = gate_.TakePinned(seen, size, row.IsCounted())) {
      detail::RowComposer::ComposeAt(cells, background, place);
      pass = GatePass::Passed;
      break;
    }
  }
  gate_.Filled();
  return pass;
}

// The lock's holder changes the columns, the spanning head and the aligned
// columns' heads only with the gate closed and no row being composed, so it
// waits for a pinned row to be filled first: they are the table `seen`
// shows.
detail::TableSnapshot detail::LogState::PinnedTable(
    detail::BlockGate::View seen) const noexcept {
  return table_.Snapshot(seen.Table());
}

}  // namespace tablelog
