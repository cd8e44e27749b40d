#include <cstddef>

#include "detail/log/row_request.h"
#include "detail/markup/row_composer.h"
#include "detail/threads/block_gate.h"
#include "log_state.h"

// Rows of given cells from a log shared between threads, added to the
// document's block without the lock while the gate is open.

namespace tablelog {

HtmlLog::State::GatePass HtmlLog::State::PassGate(detail::RowRequest& row,
                                                  GateWait wait) noexcept {
  // The row that flushes does so under the lock.
  if (FlushDue()) return GatePass::TakeLock;
  detail::FontOpening font;
  const detail::FontOpening* opening =
      row.font ? &font.For(*row.font) : nullptr;
  detail::BlockGate::View seen = gate_.Look();
  const detail::RowCells* cells = nullptr;
  RgbColor background = 0;
  std::size_t size = 0;
  int sizedColumns = -1;
  int sizedDigits = 0;
  for (;;) {
    if (!seen.IsOpen()) {
      // Most often the gate is closed for as long as the lock's holder
      // hands a full block to the stream: a row that waits for it to open
      // costs less than one that queues for the lock.
      if (wait == GateWait::No) return GatePass::TakeLock;
      seen = gate_.AwaitOpen();
      wait = GateWait::No;  // once
      continue;
    }
    const detail::TableSnapshot table{seen.Table()};
    // A part repeats its table's last header row, which is noted under
    // the lock.
    if (!detail::Fits(row, table) || !detail::NeedsNoColumns(row, table) ||
        (row.cells.header && partBytes_ != 0)) {
      return GatePass::TakeLock;
    }
    // The gate is open only while no highlight is pending.
    background = colors_.For(row, row.ownHighlight, seen.Odd());
    // The size changes with the table and the colour's digits only.
    const int digits = detail::HexDigits(background.value);
    if (table.shape.ColumnCount() != sizedColumns || digits != sizedDigits) {
      cells = &row.LandIn(table, opening);
      size = detail::RowComposer::Measure(*cells, background);
      if (!detail::RowComposer::FitsInline(*cells, size)) {
        return GatePass::TakeLock;
      }
      sizedColumns = table.shape.ColumnCount();
      sizedDigits = digits;
    }
    if (!seen.HasRoomForOneMore()) return GatePass::TakeLock;
    if (gate_.HasRoom(seen, size)) {
      if (char* place = gate_.Take(seen, size, row.IsCounted())) {
        detail::RowComposer::ComposeAt(*cells, background, place);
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

}  // namespace tablelog
