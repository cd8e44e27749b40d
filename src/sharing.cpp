#include <cstddef>
#include <cstring>
#include <optional>

#include "detail/log/row_request.h"
#include "detail/markup/row_composer.h"
#include "detail/threads/block_gate.h"
#include "log_state.h"

// How the threads of a thread-safe log share the document's block. The
// second thread to enter the log's lock opens the gate for good; from
// then on the lock's holder closes it (GateClosed, in log_state.h, inline
// in every call), takes back what the rows past it added and opens it again
// at the end of its call, or keeps it shut while every row must take the
// lock; and rows of given cells pass it, added to the block without the
// lock while it is open.

namespace tablelog {

// Called by the gate's closer only, which is about to hold the gate.
void HtmlLog::State::TakeBlockBack() noexcept {
  if (const std::optional<detail::BlockGate::Taken> taken = gate_.Close()) {
    writer_.Commit(taken->bytes);
    if (taken->bytes != 0) partHasRow_ = true;
    oddRow_ = taken->odd;
  }
}

void HtmlLog::State::OpenGate() noexcept {
  if (!GateMayOpen() || !writer_.IsOpen() || writer_.Failed() ||
      settings_->highlight || settings_->autoFlush) {
    gate_.KeepShut();
    return;
  }
  gate_.Open(PartRoom(writer_.Reserve()), oddRow_,
             detail::TableShape{shape_.load(std::memory_order_relaxed)});
}

HtmlLog::State::GatePass HtmlLog::State::PassGate(detail::RowRequest& row,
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
  // What the row was made for: its table's columns, and the colour's
  // parity (plain) or digits, which are all that change its bytes' count.
  int madeColumns = -1;
  int madeColor = -1;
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
    if (!detail::Fits(row, table) || (row.cells.header && partBytes_ != 0)) {
      return GatePass::TakeLock;
    }
    if (!detail::NeedsNoColumns(row, table)) {
      return PassGateWithColumns(row, seen, opening);
    }
    const int columns = table.shape.ColumnCount();
    plain = plain && std::size_t(columns) <= detail::RowComposer::kInlineCells;
    // The gate is open only while no highlight is pending.
    const detail::RowPaint paint = colors_.Paint(row, nullptr, seen.Odd());
    background = paint.color;
    const int color =
        plain ? int(paint.odd) : detail::HexDigits(background.value);
    if (columns != madeColumns || color != madeColor) {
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
      madeColumns = columns;
      madeColor = plain ? color : detail::HexDigits(background.value);
    }
    if (!seen.HasRoomForOneMore()) return GatePass::TakeLock;
    if (gate_.HasRoom(seen, size)) {
      if (char* place = gate_.Take(seen, size, row.IsCounted())) {
        if (plain) {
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

// A row whose cells open with their columns' heads (an alignment or style
// of a column's own, or the widths of a font or spanning row) first counts
// itself in at the gate, so that the table cannot change under it, then
// reads the columns, measures itself and takes its place: two
// compare-and-swaps where a plain row needs one, and no lock.
HtmlLog::State::GatePass HtmlLog::State::PassGateWithColumns(
    detail::RowRequest& row, detail::BlockGate::View seen,
    const detail::FontOpening* opening) noexcept {
  for (;;) {
    if (!seen.IsOpen() || !seen.HasRoomForOneMore()) return GatePass::TakeLock;
    if (gate_.Pin(seen)) break;
    seen = gate_.BackOff();
  }
  const detail::TableSnapshot table = PinnedTable(seen);
  if (row.ownHighlight == nullptr &&
      HasAlignedRow(row, table, PinnedAlignedHeads())) {
    const std::optional<GatePass> pass =
        PassPinnedAlignedRow(row, seen, std::size_t(table.shape.ColumnCount()));
    if (pass) {
      gate_.Filled();
      return *pass;
    }
  }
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

// The row is composed again only where its place's parity changed when its
// TakePinned lost.
std::optional<HtmlLog::State::GatePass> HtmlLog::State::PassPinnedAlignedRow(
    detail::RowRequest& row, detail::BlockGate::View& seen,
    std::size_t cellCount) noexcept {
  char bytes[kAlignedRowMax];
  std::size_t size = 0;
  int madeFor = -1;  // the parity composed for
  while (seen.IsOpen()) {
    if (int(seen.Odd()) != madeFor) {
      const char* end = plainComposer_.ComposeAligned(
          row.cells, nullptr, PinnedAlignedHeads(), cellCount, seen.Odd(),
          bytes, sizeof bytes);
      // The general composer takes it then, the row still pinned.
      if (end == nullptr) return std::nullopt;
      size = std::size_t(end - bytes);
      madeFor = int(seen.Odd());
    }
    if (!gate_.HasRoom(seen, size)) break;
    if (char* place = gate_.TakePinned(seen, size, row.IsCounted())) {
      std::memcpy(place, bytes, size);
      return GatePass::Passed;
    }
  }
  return GatePass::TakeLock;
}

// The lock's holder changes the columns, the spanning head and the aligned
// columns' heads only with the gate closed and no row being composed, so it
// waits for a pinned row to be filled first: they are the table `seen`
// shows.
detail::TableSnapshot HtmlLog::State::PinnedTable(
    detail::BlockGate::View seen) const noexcept {
  return table_.Snapshot(seen.Table());
}

}  // namespace tablelog
