#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>

#include "detail/io/document_writer.h"
#include "detail/log/row_request.h"
#include "detail/markup/plain_row.h"
#include "detail/markup/row_composer.h"
#include "log_state.h"
#include "tablelog/html_log.h"

// The rows of a log: its row calls, and the rows written under its lock,
// every row of the column texts and rows of given cells that do not pass
// the gate. The calls are here, not with the rest of the API, so that the
// path of a row from the call to the document is one the compiler sees
// whole.

namespace tablelog {

// Each refusal's cause is noted out of line, so that the rows that pass
// their checks take the same path as before it was noted.
bool HtmlLog::WriteRow(const CellFont* font, RowKind kind) noexcept {
  RowStyle style;
  style.font = font;
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  if (!state_->InRange(style)) {
    return state_->RefuseUnlocked(std::errc::invalid_argument);
  }
  return state_->WriteColumnRow(font, kind);
}

bool HtmlLog::WriteRow(std::initializer_list<CellValue> cells,
                       const RowStyle& style) noexcept {
  return WriteRow(cells.begin(), cells.size(), style);
}

bool HtmlLog::WriteRow(const CellValue* cells, std::size_t count,
                       const RowStyle& style) noexcept {
  if (cells == nullptr && count != 0) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (cells[i].ValueType() == CellValue::Type::NullText) {
      return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
    }
  }
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  if (!state_->InRange(style)) {
    return state_->RefuseUnlocked(std::errc::invalid_argument);
  }
  return state_->WriteGivenRow(
      detail::RowRequest::OfValues(cells, count, style, state_->Rules()));
}

// The checks of the log's state and the style are spelt in each row call:
// shared by an inline helper, they cost a row of texts 4 instructions more.
bool HtmlLog::WriteRow(const std::string_view* texts, std::size_t count,
                       const RowStyle& style) noexcept {
  if (texts == nullptr && count != 0) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  if (!state_->InRange(style)) {
    return state_->RefuseUnlocked(std::errc::invalid_argument);
  }
  return state_->WriteGivenRow(
      detail::RowRequest::OfTexts(texts, count, style, state_->Rules()));
}

bool detail::LogState::WriteColumnRow(const CellFont* font,
                                      RowKind kind) noexcept {
  detail::RowRequest row = detail::RowRequest::OfColumns(font, kind, rowRules_);
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  return EmitRow(row, &composer_);
}

// Inline in the two row calls of given cells: a row's layers cost more
// than the row's own bytes.
[[gnu::always_inline]] inline bool detail::LogState::WriteGivenRow(
    detail::RowRequest&& row) noexcept {
  if (GateMayOpen() && PassGate(row, GateWait::Briefly) == GatePass::Passed) {
    return true;
  }
  if (ownBlock_) {
    // In front of the document's own block the row is composed under the
    // lock, straight into the block where it fits.
    detail::LockGuard guard(lock_.get());
    // The gate may have opened while the row waited for the lock. It then
    // passes like any other, rather than close the gate on the rows behind.
    if (GateMayOpen() && PassGate(row, GateWait::No) == GatePass::Passed) {
      return true;
    }
    const GateClosed closed(*this);
    return EmitRow(row, nullptr);
  }
  // Where the stream buffers the bytes itself, the row is composed before
  // the lock is taken.
  detail::RowComposer composer;
  ComposedAhead ahead{composer};
  const bool composed = ComposeAhead(row, ahead);
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  if (!composed) return Fail(std::errc::not_enough_memory);
  return EmitRow(row, &composer, &ahead);
}

bool detail::LogState::ComposeAhead(detail::RowRequest& row,
                                    ComposedAhead& ahead) noexcept {
  const detail::TableSnapshot seen{
      detail::TableShape{shape_.load(std::memory_order_acquire)}};
  ahead.seenShape = seen.shape.word;
  if (!detail::Fits(row, seen) || !detail::NeedsNoColumns(row, seen)) {
    return true;  // composed under the lock, or refused there
  }
  detail::FontOpening font;
  const detail::RowCells& cells =
      row.LandIn(seen, row.font ? &font.For(*row.font) : nullptr);
  // A stand-in of six digits, the most a colour of valid markup has: the
  // row's colour is decided under the lock (EmitOtherRow), which draws the
  // row in it. A row's own highlight is its colour already.
  ahead.composed = ahead.composer.Compose(cells, row.ownHighlight != nullptr
                                                     ? *row.ownHighlight
                                                     : RgbColor(0xFFFFFF));
  return ahead.composed;
}

// Inline: EmitRow asks it of every row. Here, where the log's settings are
// whole: the header of the state names them only.
[[gnu::always_inline]] inline bool detail::LogState::OnlyCountsRows()
    const noexcept {
  return !settings_->highlight && !settings_->autoFlush && flushInterval_ == 0;
}

// Most rows are plain, in their row colour or a highlight of their own, in
// a document that does nothing after a row but count it (or note it in its
// part), and fit the block: they are composed there from the ready-made
// heads before anything else is looked at. Inline where rows are written,
// with every other row's way out of line.
[[gnu::always_inline]] inline bool detail::LogState::EmitRow(
    detail::RowRequest& row, detail::RowComposer* composer,
    ComposedAhead* ahead) noexcept {
  const detail::TableSnapshot table = Table();
  // A row outside a table would break the document.
  if (!writer_.IsOpen() || !detail::Fits(row, table)) return RefuseRow();
  if (ahead == nullptr && OnlyCountsRows() && HasPlainRows(table) &&
      (row.ownHighlight == nullptr || IsPlainInHighlight(row))) {
    const detail::Reservation room = writer_.Reserve();
    if (const char* end =
            room.IsEmpty()
                ? nullptr
                : ComposePlainRow(row, colors_.Paint(row, nullptr, oddRow_),
                                  table, room.End(), room.Room())) {
      // A document in parts may end a part before the row.
      if (inParts_) return CommitRow(row, room, end);
      writer_.Commit(std::size_t(end - room.End()));
      CountRow(row);
      return true;
    }
  }
  return EmitOtherRow(row, composer, ahead);
}

// The block's room may be too little: the row is composed on the stack
// then, and written as a composer's row is, rather than by the composer,
// which costs it more. In a block with room for any row of a composer's own
// memory it holds a number, or is too long.
[[gnu::always_inline]] inline std::optional<bool> detail::LogState::LandFlatRow(
    detail::RowRequest& row, const detail::RowPaint& paint,
    const detail::TableSnapshot& table, bool aligned) noexcept {
  const std::size_t most = aligned ? kAlignedRowMax : kPlainRowMax;
  const detail::Reservation room = writer_.Reserve();
  if (const char* end =
          room.IsEmpty()
              ? nullptr
              : ComposeFlatRow(row, paint, table, aligned, room.End(),
                               std::min(room.Room(), most))) {
    return CommitRow(row, room, end);
  }
  if (room.Room() < most) {
    char bytes[kPlainRowMax];
    if (const char* end =
            ComposeFlatRow(row, paint, table, aligned, bytes, most)) {
      return WriteBytes({bytes, std::size_t(end - bytes)}, row);
    }
  }
  return std::nullopt;
}

bool detail::LogState::EmitOtherRow(detail::RowRequest& row,
                                    detail::RowComposer* composer,
                                    ComposedAhead* ahead) noexcept {
  const detail::TableSnapshot table = Table();
  const std::optional<RgbColor>& pending = settings_->highlight;
  const detail::RowPaint paint =
      colors_.Paint(row, pending ? &*pending : nullptr, oddRow_);
  // A plain row in its row colour that EmitRow did not take (a document
  // that flushes after its rows, or a block with too little room) is still
  // composed from the ready-made heads, unless it was composed before the
  // lock was taken.
  // So is one of a table whose columns have alignments of their own, from
  // the heads of its columns.
  if (!paint.ByHighlight() && (ahead == nullptr || !ahead->composed)) {
    std::optional<bool> landed;
    if (HasPlainRows(table)) {
      landed = LandFlatRow(row, paint, table, false);
    } else if (HasAlignedRow(row, table, table_.AlignedHeads())) {
      landed = LandFlatRow(row, paint, table, true);
    }
    if (landed) return *landed;
  }
  const RgbColor background = paint.color;
  if (ahead != nullptr && ahead->composed &&
      ahead->seenShape == table.shape.word &&
      ahead->composer.Recolor(background)) {
    return WriteComposed(ahead->composer, row);
  }
  const detail::RowCells& cells =
      row.LandIn(table, row.font ? &fontOpening_.For(*row.font) : nullptr);
  const detail::Reservation room = writer_.Reserve();
  if (!room.IsEmpty()) {
    // Nothing is allocated here: a row too long for the composer's own
    // memory is composed in a heap block of its own, as it would be
    // without the block.
    if (const char* end = detail::RowComposer::ComposeWithin(
            cells, background, room.End(), room.Room())) {
      return CommitRow(row, room, end);
    }
  }
  if (composer == nullptr) return ComposeAlone(row, background);
  if (!composer->Compose(cells, background)) {
    return Fail(std::errc::not_enough_memory);
  }
  return WriteComposed(*composer, row);
}

// Inline in LandFlatRow, as ComposePlainRow is in EmitRow.
[[gnu::always_inline]] inline char* detail::LogState::ComposeFlatRow(
    const detail::RowRequest& row, const detail::RowPaint& paint,
    const detail::TableSnapshot& table, bool aligned, char* out,
    std::size_t room) noexcept {
  if (!aligned) return ComposePlainRow(row, paint, table, out, room);
  return plainComposer_.ComposeAligned(
      row.cells, table.columns, table_.AlignedHeads(),
      std::size_t(table.shape.ColumnCount()), paint.odd, out, room);
}

bool detail::LogState::CommitRow(detail::RowRequest& row,
                                 const detail::Reservation& room,
                                 const char* end) noexcept {
  const std::size_t size = std::size_t(end - room.End());
  if (inParts_) {
    // The row is composed once: its bytes wait on the stack while the part
    // is ended in the block they were composed in and the next one begins.
    // Every row composed in the block fits a composer's own memory.
    if (EndsPart(size)) {
      char bytes[kPlainRowMax];
      TABLELOG_ASSERT(size <= sizeof bytes);
      std::memcpy(bytes, room.End(), size);
      return StartNextPart() && WriteBytes({bytes, size}, row);
    }
    if (row.cells.header && !partOpening_.KeepHeaderRow(room.End(), size)) {
      return Fail(std::errc::not_enough_memory);
    }
    partHasRow_ = true;
  }
  writer_.Commit(size);
  return FinishRow(row);
}

// Inlined into EmitRow, at both of its calls: a call of its own cost a
// plain row more, 28 instructions of 445 for 3 texts, than its registers
// cost the rows after it.
[[gnu::always_inline]] inline char* detail::LogState::ComposePlainRow(
    const detail::RowRequest& row, const detail::RowPaint& paint,
    const detail::TableSnapshot& table, char* out, std::size_t room) noexcept {
  const std::size_t cellCount = std::size_t(table.shape.ColumnCount());
  if (row.IsSpan()) {
    const std::size_t most = std::min(
        room, detail::RowComposer::kInlineBytes + detail::SpanCellHead::kRoom);
    if (row.font == nullptr) {
      return plainComposer_.ComposeSpan(
          row.cells, table.columns,
          madeHeads_.Span(table.spanHead->View(), paint.color), false, out,
          most);
    }
    const detail::SpanCellHead* head =
        madeHeads_.SpanInFont(table.spanHead->View(), paint.color, *row.font,
                              fontOpening_.For(*row.font).AfterColor());
    return head == nullptr
               ? nullptr
               : plainComposer_.ComposeSpan(row.cells, table.columns, *head,
                                            true, out, most);
  }
  if (row.font == nullptr) {
    const detail::PlainRowPiece& head =
        paint.ByParity() ? plainComposer_.CellHead(row.cells.header, paint.odd)
                         : madeHeads_.Highlight(row.cells.header, paint.color);
    return plainComposer_.Compose(
        row.cells, table.columns, cellCount, head, out,
        std::min(room, detail::RowComposer::kInlineBytes +
                           detail::PlainRowComposer::kSlack));
  }
  const detail::FontCellHeads* heads =
      table_.FontHeads(*row.font, row.cells.header, fontOpening_);
  if (heads == nullptr) return nullptr;
  return plainComposer_.ComposeInFont(
      row.cells, table.columns, *heads, cellCount, paint.odd, out,
      std::min(room, detail::RowComposer::kInlineBytes +
                         detail::FontCellHead::kRoom));
}

// A row of its own composer, which is made only here: most rows fit the
// block and need none. The composer is the row's, not the log's, so that
// the log allocates alike with a block and without one.
bool detail::LogState::ComposeAlone(const detail::RowRequest& row,
                                    RgbColor background) noexcept {
  detail::RowComposer composer;
  if (!composer.Compose(row.cells, background)) {
    return Fail(std::errc::not_enough_memory);
  }
  return WriteComposed(composer, row);
}

bool detail::LogState::WriteComposed(const detail::RowComposer& composer,
                                     const detail::RowRequest& row) noexcept {
  return WriteBytes({composer.Data(), composer.Size()}, row);
}

bool detail::LogState::WriteBytes(std::string_view bytes,
                                  const detail::RowRequest& row) noexcept {
  if (inParts_) {
    if (EndsPart(bytes.size()) && !StartNextPart()) return false;
    if (row.cells.header &&
        !partOpening_.KeepHeaderRow(bytes.data(), bytes.size())) {
      return Fail(std::errc::not_enough_memory);
    }
    partHasRow_ = true;
  }
  if (!writer_.Write(bytes)) return FailWrite();
  return FinishRow(row);
}

bool detail::LogState::FinishRow(const detail::RowRequest& row) noexcept {
  if (settings_->autoFlush && !writer_.Flush()) return FailWrite();
  if (flushInterval_ != 0 && !FlushOnTime()) return false;
  // A spanning row is not counted and keeps a pending highlight, as does a
  // row of a highlight of its own. The highlight is cleared only when set,
  // so that rows leave the log's settings unwritten.
  if (row.IsCounted() && row.ownHighlight == nullptr && settings_->highlight) {
    settings_->highlight.reset();
  }
  CountRow(row);
  return true;
}

}  // namespace tablelog
