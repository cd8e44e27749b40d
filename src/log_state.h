#ifndef TABLELOG_LOG_STATE_H_
#define TABLELOG_LOG_STATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "detail/debug_assert.h"
#include "detail/io/document_writer.h"
#include "detail/io/part_names.h"
#include "detail/log/log_table.h"
#include "detail/log/part_opening.h"
#include "detail/log/part_sequence.h"
#include "detail/log/row_request.h"
#include "detail/log/value_ranges.h"
#include "detail/markup/plain_row.h"
#include "detail/markup/row_composer.h"
#include "detail/markup/table_column.h"
#include "detail/platform/process.h"
#include "detail/text/text_buffer.h"
#include "detail/threads/block_gate.h"
#include "detail/threads/log_lock.h"
#include "detail/threads/table_shape.h"
#include "detail/threads/thread_annotations.h"
#include "tablelog/cell_font.h"
#include "tablelog/options.h"
#include "tablelog/rgb_color.h"

namespace tablelog {

// Where Open was told to write: a file by the C library's narrow name or
// by a path, or a stream that stays the caller's.
struct Destination {
  const char* narrow = nullptr;
  const std::filesystem::path* path = nullptr;
  std::FILE* stream = nullptr;
  // `narrow` is the narrow text of a path: a part of a document opened by
  // a path.
  bool narrowIsPath = false;
};

class HtmlLog;

namespace detail {

struct LogSettings;

// Everything of an opened log. Each call holds the lock for its whole body
// (Open from the moment it has made the lock), and the lock guards every
// field but the few that a row of texts reads before it takes the lock. The
// lock's holder closes the gate before it touches the document, the row
// count or the table, which rows past the gate see. A closed log has no
// lock, so its calls lock nothing: no other call may overlap them then.
//
// html_log.cpp holds the API and the lifecycle, document_parts.cpp the
// switch from one part of a document to the next, row_emission.cpp the rows
// written under the lock, sharing.cpp the gate: who opens it, who closes it
// and takes back what rows past it added, and the rows that pass it.
struct LogState {
  explicit LogState(LogSettings& logSettings) noexcept
      : settings_(&logSettings) {}
  LogState(const LogState&) = delete;
  LogState& operator=(const LogState&) = delete;

  // Ends `log`'s document, then starts one at `to`.
  static bool Start(HtmlLog& log, Destination to,
                    const OpenOptions& options) noexcept;
  // Moves `from`'s state and settings to `to`, leaving `from` as a new log.
  static void Move(HtmlLog& from, HtmlLog& to) noexcept;
  // Ends `log`'s document, if it is open, as Close does, but notes no
  // cause for a log that is closed already: for destruction, a move and
  // the next Open, which end whatever there is.
  static void End(HtmlLog& log) noexcept;
  // Refuses a call of `log` for `cause`: for its arguments
  // (invalid_argument) or the log's state (operation_not_permitted), as
  // Refuse does. A log without a state (never opened, or moved from) notes
  // it in its settings, which no other call may touch then; a forked
  // child's copy notes nothing, since Error says operation_not_permitted
  // there. Returns false.
  static bool RefuseFor(HtmlLog& log, std::errc cause) noexcept;
  // `log`'s SetColumnText, for both of its forms.
  static bool SetColumnText(HtmlLog& log, int column,
                            std::string_view text) noexcept;
  // RefuseFor for a log that has no usable state: closed, moved from, or
  // a forked child's copy.
  static bool RefuseUnusable(HtmlLog& log) noexcept {
    return RefuseFor(log, std::errc::operation_not_permitted);
  }

  bool IsOpen() const noexcept { return lock_ != nullptr; }
  // Open, and in the process that opened it: a forked child's copy of the
  // log holds its parent's document, which only the parent may write, and
  // a lock that a thread the child does not have may hold. Every call asks,
  // so it is two loads: of the count of forks Open saw, and of the count
  // now, a line no thread writes.
  bool Usable() const noexcept { return openedAfter_ == detail::ForksSeen(); }
  // A forked child's copy of a log that is open in its parent.
  bool InChild() const noexcept { return IsOpen() && !Usable(); }

  bool Open(Destination to, const OpenOptions& options) noexcept;
  bool Close() noexcept;
  std::error_code Error() const noexcept;
  bool BeginTable(int count, const char* caption, int border, int widthPercent,
                  TableAlign align) noexcept;
  bool SetColumnText(int column, std::string_view text) noexcept;
  bool SetColumnWidth(int column, int width, bool inPixels) noexcept;
  bool SetColumnAlign(int column, CellAlign align) noexcept;
  bool SetColumnStyle(int column, ColumnStyle style) noexcept;
  std::size_t CopyFileName(char* to, std::size_t room) const noexcept;
  // Notes that a call failed for want of memory before it reached the
  // document; returns false.
  bool FailForMemory() noexcept;
  // Refuse for a refusal decided before the lock is taken: the cause is
  // noted under it, as every setting is.
  bool RefuseUnlocked(std::errc cause) noexcept;
  bool Flush() noexcept;
  bool HighlightNextRow(RgbColor color) noexcept;
  void SetAutoFlush(bool on) noexcept;
  void SetStreamOpener(StreamOpener opener, void* context) noexcept;

  // A row of the column texts.
  bool WriteColumnRow(const CellFont* font, RowKind kind) noexcept;
  // A row of given texts or values.
  bool WriteGivenRow(detail::RowRequest&& row) noexcept;
  // Whether the document's texts are escaped: constant while it is open.
  bool EscapesTexts() const noexcept { return escapeTexts_; }
  // Whether the document may hold the colours and font size of `style`:
  // any in the first documents' bytes; in valid markup, colours of six
  // digits and sizes on HTML's scale (IsFontSize).
  bool InRange(const RowStyle& style) const noexcept {
    return !validMarkup_ || detail::HoldsOnlyValidValues(style);
  }
  // What the document decides of every row: constant while it is open.
  const detail::RowRules& Rules() const noexcept { return rowRules_; }

 private:
  // A row of given cells composed before the lock is taken, for a stream
  // that buffers the bytes itself: only its colour is filled in under the
  // lock, or it is composed again there if the table changed meanwhile.
  struct ComposedAhead {
    detail::RowComposer& composer;
    std::uint64_t seenShape = 0;  // the table it was composed for
    bool composed = false;
  };

  // Holds the gate closed for a scope of the lock's holder, which has the
  // document, the row count and the table to itself meanwhile. The rows
  // that passed the gate are committed to the document when it closes, and
  // the gate opens again at the scope's end where rows may pass it. Made
  // after the scope's LockGuard, so it ends while the lock is still held.
  class TABLELOG_SCOPED_CAPABILITY GateClosed {
   public:
    // Inline, since every row passes here: most logs have no gate.
    explicit GateClosed(LogState& owner) noexcept TABLELOG_REQUIRES(owner.lock_)
        TABLELOG_ACQUIRE(owner.gate_)
        : state_(owner) {
      TABLELOG_ASSERT(owner.lock_ == nullptr || owner.lock_->HeldByCaller());
      if (state_.GateMayOpen()) state_.TakeBlockBack();
    }
    ~GateClosed() TABLELOG_RELEASE() {
      if (state_.GateMayOpen()) state_.OpenGate();
    }
    GateClosed(const GateClosed&) = delete;
    GateClosed& operator=(const GateClosed&) = delete;

   private:
    LogState& state_;
  };

  // What WriteGivenRow does with a row that reaches the gate.
  enum class GatePass {
    Passed,   // the row is in the block
    TakeLock  // the row is written under the lock instead
  };
  // How long a row waits for a closed gate to open.
  enum class GateWait { No, Briefly };
  // What a row drawn in a pending highlight does with it: clears it, or
  // keeps it for the next row, since the row has a highlight of its own.
  enum class PendingHighlight { Clear, Keep };

  bool CopyName(Destination to) noexcept TABLELOG_REQUIRES(lock_);
  // Sets up a document in parts, where options ask for one and `to` has a
  // name: what a part starts with again, and, for Append, the last part
  // that exists in place of `to`; Overwrite removes the parts an earlier
  // run left. The cause when that cannot be done: memory, a folder that
  // cannot be listed, a part that cannot be removed; nothing is opened then.
  std::error_code PrepareParts(Destination& to,
                               const OpenOptions& options) noexcept
      TABLELOG_REQUIRES(lock_);
  // Whether a row of `bytes` bytes ends the current part first: for a
  // document in parts only.
  bool EndsPart(std::size_t bytes) const noexcept
      TABLELOG_REQUIRES(lock_, gate_) {
    return parts_.Ends(partHasRow_, writer_.DocumentBytes(), bytes);
  }
  // For Append that continues a part: the bytes the part holds already.
  void CountContinuedPart() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Ends the current part and starts the next one, up to the header row it
  // repeats; false, with the cause noted and the log failed, when it cannot.
  bool StartNextPart() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // The links below the current part's header, from part 2 on: to the
  // first part and to the one before it.
  bool WritePartLinks() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // How much of the block rows past the gate may take: what the part has
  // room for, once it holds a row.
  detail::Reservation PartRoom(detail::Reservation room) const noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  bool OpenFile(Destination to, const char* modeText) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // Whether opening `to` with `modeText` starts a part after the first,
  // which the log creates and never opens from its start.
  bool CreatesPart(Destination to, const char* modeText) const noexcept
      TABLELOG_REQUIRES(lock_);
  bool StartDocument(Destination to, const OpenOptions& options) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // For Close in a forked child: lets go of the log without locking,
  // waiting or writing.
  bool LetGoInChild() noexcept TABLELOG_NO_THREAD_SAFETY_ANALYSIS;
  // Writes the trailer, the last table's end with `endsTable`, flushes and
  // closes the file.
  bool EndDocument(bool endsTable) noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Notes why a call that got past its checks failed: `cause`, as found
  // where it failed, unless the document's stream failed before, whose cause
  // stays the one reported since it lost bytes. Returns false.
  bool FailWith(std::error_code cause) noexcept TABLELOG_REQUIRES(lock_);
  // FailWith for a cause seen as a std::errc: memory that ran out.
  bool Fail(std::errc cause) noexcept TABLELOG_REQUIRES(lock_);
  // FailWith for a write, flush or close that the document's stream
  // refused: the stream's cause (DocumentWriter::RefusalCause).
  bool FailWrite() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Notes `cause` for Open before the document has a stream, whatever the
  // last one's: that belongs to the document before.
  bool FailOpen(std::errc cause) noexcept TABLELOG_REQUIRES(lock_);
  bool FailOpen(std::error_code cause) noexcept TABLELOG_REQUIRES(lock_);
  // Notes why a call was refused, for its arguments (invalid_argument) or
  // for the log's state (operation_not_permitted), as FailWith notes a
  // failure: the stream's cause stays where the stream has failed. The log
  // stays as it was, and the next call that passes its checks succeeds.
  // Out of line and cold, so that the calls that pass carry none of it.
  // Returns false.
  bool Refuse(std::errc cause) noexcept TABLELOG_REQUIRES(lock_);
  // Refuse for a column that is none of the table's: operation_not_permitted
  // without a table, invalid_argument for an index out of range.
  bool RefuseColumn() noexcept TABLELOG_REQUIRES(lock_);
  // Refuse for a row under the lock: operation_not_permitted without a file
  // or a table, invalid_argument for a row that does not fit the table.
  bool RefuseRow() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Forgets the failure of the last document's stream, which that
  // document's Close reported, so that the next document's refusals name
  // their own causes. On a closed log only, which no other call touches.
  void ForgetLastStream() noexcept TABLELOG_NO_THREAD_SAFETY_ANALYSIS;
  // Why the document's stream failed; empty while it has not.
  std::error_code StreamError() const noexcept
      TABLELOG_REQUIRES(lock_) TABLELOG_NO_THREAD_SAFETY_ANALYSIS;

  // The gate opens only once a second thread has entered the log's lock,
  // and stays closed until then: a thread alone neither closes nor opens
  // it, since the lock costs a thread alone less than passing the gate (a
  // row that passes it is measured before it is composed, and pays two
  // atomic operations of its own). Once threads share the lock, rows pass
  // the gate rather than queue for the lock.
  bool GateMayOpen() const noexcept {
    return gateSection_ != nullptr && gateSection_->Shared();
  }
  // Closes the gate, commits to the document what the rows that passed it
  // added, and takes over their count.
  void TakeBlockBack() noexcept
      TABLELOG_REQUIRES(lock_) TABLELOG_NO_THREAD_SAFETY_ANALYSIS;
  // Lets rows pass the gate into the document's block again, unless they
  // must take the lock: a pending highlight, auto-flush, or a file that
  // failed or is gone.
  void OpenGate() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Adds `row` to the document's block past the gate, without the lock.
  GatePass PassGate(detail::RowRequest& row, GateWait wait) noexcept;
  // The same for a row that needs the table's columns, counted in at the
  // gate (pinned) while it reads them.
  GatePass PassGateWithColumns(detail::RowRequest& row,
                               detail::BlockGate::View seen,
                               const detail::FontOpening* opening) noexcept;
  // The table as a pinned row that saw `seen` reads it.
  detail::TableSnapshot PinnedTable(detail::BlockGate::View seen) const noexcept
      TABLELOG_NO_THREAD_SAFETY_ANALYSIS;
  // The heads of the table's aligned columns, for a row counted in at the
  // gate, and their bytes together, for one about to take its place
  // (LogTable::AlignedLength).
  const detail::AlignedCellHeads& PinnedAlignedHeads() const noexcept
      TABLELOG_NO_THREAD_SAFETY_ANALYSIS {
    return table_.AlignedHeads();
  }
  std::size_t AlignedLengthPastGate(bool header, bool odd) const noexcept
      TABLELOG_NO_THREAD_SAFETY_ANALYSIS {
    return table_.AlignedLength(header, odd);
  }
  // Composes a plain `row` of a table of aligned columns, `size` bytes as
  // measured, in the flat pass at `place`, which it has taken.
  void AlignedRowPastGate(const detail::RowRequest& row, std::size_t cellCount,
                          bool odd, std::size_t size, char* place) noexcept;
  bool CreateTable(int count) noexcept TABLELOG_REQUIRES(lock_, gate_);
  void ReleaseTable() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Tells rows composed outside the lock that the table has changed, and
  // forgets the heads of its spanning rows in their colours.
  void PublishShape() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // The current table, as rows under the lock see it.
  detail::TableSnapshot Table() const noexcept TABLELOG_REQUIRES(lock_) {
    return table_.Snapshot(
        detail::TableShape{shape_.load(std::memory_order_relaxed)});
  }

  // Composes `row` in `composer` before the lock is taken, for the table
  // the shared shape shows, in a colour of as many digits as most rows
  // have, unless it needs the table's widths or does not fit it; false when
  // its memory cannot be had.
  bool ComposeAhead(detail::RowRequest& row, ComposedAhead& ahead) noexcept;
  // The one way a row reaches the document under the lock: checked against
  // the table, drawn in its colour, composed straight into the document's
  // block where it fits there, else in `composer` (null: one of the row's
  // own), or taken as it was composed ahead; written, and counted.
  bool EmitRow(detail::RowRequest& row, detail::RowComposer* composer,
               ComposedAhead* ahead = nullptr) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // EmitRow's way for every row but the plain ones that fit the block in a
  // document that only counts its rows (OnlyCountsRows): `row` fits the
  // table.
  bool EmitOtherRow(detail::RowRequest& row, detail::RowComposer* composer,
                    ComposedAhead* ahead) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // Whether a row, once in the block, is only counted, and noted in its
  // part: no pending highlight to clear, no flush to make.
  bool OnlyCountsRows() const noexcept TABLELOG_REQUIRES(lock_);
  // Whether the rows of `table`, in their row colour, are the plain rows
  // that most logs write, whose cells open with a ready-made head: no
  // column of its own alignment or style, no cap on a cell, and no more
  // cells than a composer's own memory holds. Inline: every row asks.
  bool HasPlainRows(const detail::TableSnapshot& table) const noexcept {
    return !table.shape.IsStyled() && rowRules_.maxCellBytes == 0 &&
           std::size_t(table.shape.ColumnCount()) <=
               detail::RowComposer::kInlineCells;
  }
  // Whether `row`, in its row colour, is a plain row of a table whose
  // columns stand as they say (AlignedCellHeads), composed in the flat pass
  // from the heads of its columns.
  bool HasAlignedRow(const detail::RowRequest& row,
                     const detail::TableSnapshot& table,
                     const detail::AlignedCellHeads& heads) const noexcept {
    return row.font == nullptr && !row.IsSpan() &&
           rowRules_.maxCellBytes == 0 &&
           heads.AreFor(std::size_t(table.shape.ColumnCount()));
  }
  // The room that any such row of a composer's own memory fits, with the
  // slack of its whole copies (within kPlainRowMax).
  static constexpr std::size_t kAlignedRowMax =
      detail::RowComposer::kInlineBytes + detail::AlignedCellHead::kRoom;
  // Whether a plain `row` of a highlight of its own is composed as plain
  // rows are, from a head in that colour: not a spanning row, nor one in a
  // font, whose heads are made in the row colours only.
  static bool IsPlainInHighlight(const detail::RowRequest& row) noexcept {
    return !row.IsSpan() && row.font == nullptr;
  }
  // Composes a plain `row` painted `paint` at `out` (a highlight only
  // where IsPlainInHighlight), in `room` bytes but at most those of a
  // composer's own memory and their slack, as EmitRow composes any other
  // row in the block; returns its end, or null where it does not fit or
  // holds a number.
  char* ComposePlainRow(const detail::RowRequest& row,
                        const detail::RowPaint& paint,
                        const detail::TableSnapshot& table, char* out,
                        std::size_t room) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // The room that any plain row of a composer's own memory fits, with the
  // slack of its whole copies.
  static constexpr std::size_t kPlainRowMax =
      detail::RowComposer::kInlineBytes + detail::SpanCellHead::kRoom;
  static_assert(kAlignedRowMax <= kPlainRowMax);
  static_assert(detail::SpanCellHead::kRoom >= detail::FontCellHead::kRoom &&
                detail::SpanCellHead::kRoom >=
                    detail::PlainRowComposer::kSlack);
  // EmitRow's last steps for a row composed in the block at `room`, up to
  // `end`: the part it belongs to, then the document and the row count.
  bool CommitRow(detail::RowRequest& row, const detail::Reservation& room,
                 const char* end) noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Writes a plain row, or with `aligned` one of a table of aligned columns
  // (HasAlignedRow), composed in the flat pass: in the block where it fits,
  // else from the stack. What the row's write returned, or nullopt where the
  // pass cannot compose it (a number, a long text).
  std::optional<bool> LandFlatRow(detail::RowRequest& row,
                                  const detail::RowPaint& paint,
                                  const detail::TableSnapshot& table,
                                  bool aligned) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  char* ComposeFlatRow(const detail::RowRequest& row,
                       const detail::RowPaint& paint,
                       const detail::TableSnapshot& table, bool aligned,
                       char* out, std::size_t room) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // EmitRow's last steps for a row that needs a composer of its own, or
  // has been composed.
  bool ComposeAlone(const detail::RowRequest& row, RgbColor background) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  bool WriteComposed(const detail::RowComposer& composer,
                     const detail::RowRequest& row) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // The same for the bytes of a row composed elsewhere.
  bool WriteBytes(std::string_view bytes,
                  const detail::RowRequest& row) noexcept
      TABLELOG_REQUIRES(lock_, gate_);
  // Whether a row finds the last flush older than the document's flush
  // interval. Inline: every row asks, and most logs have none.
  bool FlushDue() const noexcept {
    return flushInterval_ != 0 && FlushIntervalPassed();
  }
  bool FlushIntervalPassed() const noexcept;
  // Notes that the document was flushed now, for its flush interval.
  void NoteFlush() noexcept;
  // For a row just written: flushes the document if the flush interval
  // says it is time; false, with the cause noted, when the flush fails.
  bool FlushOnTime() noexcept TABLELOG_REQUIRES(lock_, gate_);
  // Counts a row that has reached the document in the parity of the rows'
  // places: every row but a spanning one takes a place.
  void CountRow(const detail::RowRequest& row) noexcept
      TABLELOG_REQUIRES(gate_) {
    if (row.IsCounted()) oddRow_ = !oddRow_;
  }
  // After a row has reached the document: flushes it with auto-flush on,
  // or when the flush interval says it is time, then counts it.
  bool FinishRow(const detail::RowRequest& row) noexcept
      TABLELOG_REQUIRES(lock_, gate_);

  // Read by every writer of a row before it takes the lock: apart from what
  // the lock's holder writes for each row, so that reading them does not
  // wait for a cache line that another core just wrote.
  std::atomic<std::uint64_t> shape_{detail::TableShape::kNoTable};
  // Set by Open, constant while the log is open.
  bool escapeTexts_ = false;
  bool validMarkup_ = false;
  detail::RowRules rowRules_;
  // The flush interval in the steady clock's nanoseconds, 0 for none, and
  // when a row next flushes: read by rows before they take the lock.
  std::int64_t flushInterval_ = 0;
  std::atomic<std::int64_t> nextFlush_{0};
  detail::RowColors colors_;
  // The composer of plain rows, with their opening and the heads of their
  // cells in the two row colours, which rows past the gate read too.
  detail::PlainRowComposer plainComposer_;
  bool ownBlock_ = false;  // the document has a block of its own
  // The document is written in parts (OpenOptions::partBytes).
  bool inParts_ = false;
  // Where rows of texts may pass the gate (a thread-safe log with a block),
  // the lock's section, which tells when a second thread has come; else
  // null.
  const detail::CriticalSection* gateSection_ = nullptr;
  static constexpr std::size_t kCacheLine = 64;
  [[maybe_unused]] char apart_[2 * kCacheLine] = {};  // never read or written
  // Where rows of texts pass without the lock, apart from everything else
  // too: every such row writes it.
  detail::BlockGate gate_;
  [[maybe_unused]] char apartFromGate_[kCacheLine] = {};

  // Made by Open and freed by Close, in the process that opened the log.
  std::unique_ptr<detail::LogLock> lock_;
  std::uint64_t openedBy_ = 0;
  // The forks that led to the process that opened the log, and no count
  // of forks while it is closed.
  static constexpr std::uint32_t kClosed = UINT32_MAX;
  std::uint32_t openedAfter_ = kClosed;
  // The log's settings: a move of the log points this at the new log's.
  LogSettings* settings_ TABLELOG_PT_GUARDED_BY(lock_);
  // The name Open was given, as narrow text: what a stream opener receives
  // when that name is a path.
  detail::TextBuffer fileName_ TABLELOG_GUARDED_BY(lock_);
  // The open table, its columns and the heads made from them; changed
  // only with the gate closed, so that a pinned row past the gate reads it.
  detail::LogTable table_ TABLELOG_GUARDED_BY(lock_);
  // The document was opened by a name, which fileName_ holds.
  bool named_ TABLELOG_GUARDED_BY(lock_) = false;
  // The document's own settings, from its Open.
  bool stackTables_ TABLELOG_GUARDED_BY(lock_) = false;
  // The document, and whether the next row takes an odd place, which
  // picks its colour: both what rows past the gate add to, and while the
  // gate is open its word holds the parity (TakeBlockBack).
  detail::DocumentWriter writer_ TABLELOG_GUARDED_BY(gate_);
  bool oddRow_ TABLELOG_GUARDED_BY(gate_) = false;
  // The last cell font's opening, which rows under the lock share.
  detail::FontOpening fontOpening_ TABLELOG_GUARDED_BY(lock_);
  // The heads of plain rows that rows under the lock make as they need
  // them: of spanning rows and of highlights.
  detail::MadeRowHeads madeHeads_ TABLELOG_GUARDED_BY(lock_);
  // The composer of rows of the column texts that do not fit the block.
  detail::RowComposer composer_ TABLELOG_GUARDED_BY(lock_);

  // A document in parts: its parts, whether the current one holds a row
  // yet, and what every part starts with again.
  detail::PartSequence parts_ TABLELOG_GUARDED_BY(lock_);
  bool partHasRow_ TABLELOG_GUARDED_BY(gate_) = false;
  detail::PartOpening partOpening_ TABLELOG_GUARDED_BY(lock_);
};

}  // namespace detail
}  // namespace tablelog

#endif  // TABLELOG_LOG_STATE_H_
