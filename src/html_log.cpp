#include "tablelog/html_log.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <thread>

#include "detail/io/file_system.h"
#include "detail/io/log_file.h"
#include "detail/markup/document_frame.h"
#include "detail/markup/document_mender.h"
#include "detail/markup/row_composer.h"
#include "detail/markup/table_column.h"
#include "detail/text/text_buffer.h"
#include "detail/threads/block_gate.h"
#include "detail/threads/critical_section_lock.h"
#include "detail/threads/log_lock.h"
#include "detail/threads/table_shape.h"
#include "detail/threads/thread_annotations.h"

namespace tablelog {

namespace {

std::unique_ptr<detail::LogLock> CreateLock(bool threadSafe) noexcept {
  if (threadSafe) {
    return std::unique_ptr<detail::LogLock>(new (std::nothrow)
                                                detail::CriticalSectionLock);
  }
  return std::unique_ptr<detail::LogLock>(new (std::nothrow) detail::NullLock);
}

// Rows are counted only for their colour, so after INT_MAX rows the count
// wraps around instead of overflowing; odd is still followed by even.
int NextRowNumber(int row) noexcept { return row == INT_MAX ? 0 : row + 1; }

// The options that the positional Open stands for: the first documents'
// bytes, every newer setting off.
OpenOptions PositionalOptions(bool threadSafe, OpenMode openMode,
                              const char* title, RgbColor backColor,
                              RgbColor textColor) noexcept {
  OpenOptions options;
  options.threadSafe = threadSafe;
  options.mode = openMode;
  options.title = title;
  options.backColor = backColor;
  options.textColor = textColor;
  options.declareUtf8 = false;
  options.escapeTexts = false;
  options.pageColors = false;
  options.stackTables = false;
  return options;
}

// Where Open was told to write: a file by the C library's narrow name or
// by a path, or a stream that stays the caller's.
struct Destination {
  const char* narrow = nullptr;
  const std::filesystem::path* path = nullptr;
  std::FILE* stream = nullptr;
};

// Whether Append finds a document to continue there.
bool HoldsBytes(Destination to) noexcept {
  if (to.stream != nullptr) return detail::HoldsBytes(to.stream);
  if (to.narrow != nullptr) return detail::HoldsBytes(to.narrow);
  return detail::HoldsBytes(*to.path);
}

std::error_code OutOfMemory() noexcept {
  return detail::ErrorCode(std::errc::not_enough_memory);
}

// What ends the document in the named file, if a crash cut it short. A
// file that cannot be read, and a caller's stream, are continued as they
// are.
void FindCut(Destination to, detail::DocumentMender& mender) noexcept {
  if (to.narrow != nullptr) {
    mender.Read(to.narrow);
  } else if (to.path != nullptr) {
    mender.Read(*to.path);
  }
}

// What a row drawn in HighlightNextRow's colour does with it: clears it, or
// keeps it for the next row, since the row has a highlight of its own.
enum class PendingHighlight { Clear, Keep };

// Whether a row waits a moment for a closed gate to open.
enum class GateWait { No, Briefly };

constexpr std::size_t kCacheLine = 64;

}  // namespace

// Everything of an opened log. Each call holds the lock for its whole body
// (Open from the moment it has made the lock), and the lock guards every
// field but the few that a row of texts reads before it takes the lock. A
// closed log has no lock, so its calls lock nothing: no other call may
// overlap them then.
struct HtmlLog::State {
  explicit State(Settings& logSettings) noexcept : settings(&logSettings) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Ends `log`'s document, then starts one at `to`.
  static bool Start(HtmlLog& log, Destination to,
                    const OpenOptions& options) noexcept;
  // Moves `from`'s state and settings to `to`, leaving `from` as a new log.
  static void Move(HtmlLog& from, HtmlLog& to) noexcept;

  bool IsOpen() const noexcept { return lock != nullptr; }

  bool Open(Destination to, const OpenOptions& options) noexcept;
  bool Close() noexcept;
  std::error_code Error() const noexcept;
  bool BeginTable(int count, const char* caption, int border, int widthPercent,
                  TableAlign align) noexcept;
  bool SetColumnText(int column, std::string_view text) noexcept;
  bool SetColumnWidth(int column, int width, bool inPixels) noexcept;
  bool WriteRow(const CellFont* font, RowKind kind) noexcept;
  // A row of the cells given with the call, composed before the lock is
  // taken where it can be.
  bool WriteGiven(detail::RowCells& cells, const RowStyle& style) noexcept;
  bool Flush() noexcept;
  void HighlightNextRow(RgbColor color) noexcept;
  void SetAutoFlush(bool on) noexcept;
  void SetStreamOpener(StreamOpener opener, void* context) noexcept;

 private:
  // A row of texts, composed before it is written if it can be.
  struct PendingRow {
    detail::RowComposer& row;
    detail::RowCells& cells;
    const RowStyle& style;
    std::size_t count;
    std::uint64_t seenShape = 0;  // the table it was composed for
    bool composed = false;
  };

  // Holds the gate closed for a scope of the lock's holder, and opens it
  // again at its end where rows may pass it. It is made after the scope's
  // LockGuard, so it ends while the lock is still held; the analysis cannot
  // tell that the lock it holds is the state's, so the end goes unchecked.
  class GateClosed {
   public:
    explicit GateClosed(State& owner) noexcept REQUIRES(owner.lock)
        : state(owner) {
      state.CloseGate();
    }
    ~GateClosed() NO_THREAD_SAFETY_ANALYSIS { state.OpenGate(); }
    GateClosed(const GateClosed&) = delete;
    GateClosed& operator=(const GateClosed&) = delete;

   private:
    State& state;
  };

  bool CopyName(Destination to) noexcept REQUIRES(lock);
  bool OpenFile(Destination to, const char* modeText) noexcept REQUIRES(lock);
  // Writes the trailer, flushes and closes the file.
  bool EndDocument() noexcept REQUIRES(lock);
  // Notes why a call that got past its checks failed: for the stream's
  // error once it has one, else for want of memory. Returns false.
  bool Fail() noexcept REQUIRES(lock) {
    settings->error = file.Failed() ? file.Error() : OutOfMemory();
    return false;
  }
  // Closes the gate, if rows pass it, before the lock's holder touches the
  // block, the row count or the table, and takes over the rows that passed.
  void CloseGate() noexcept REQUIRES(lock);
  // Opens the gate again, unless rows must take the lock: a pending
  // highlight, auto-flush, or a file that failed or is gone.
  void OpenGate() noexcept REQUIRES(lock);
  // Adds a row of texts to the file's block past the gate, without the
  // lock; false when it must take the lock instead. A closed gate is waited
  // for briefly, or not at all.
  bool AddPastGate(detail::RowCells& cells, const RowStyle& style,
                   std::size_t count, GateWait wait) noexcept;

  bool IsColumn(int column) const noexcept REQUIRES(lock) {
    return columns != nullptr && column >= 0 && column < columnCount;
  }
  bool CreateTable(int count) noexcept REQUIRES(lock);
  void ReleaseTable() noexcept REQUIRES(lock);
  // Tells rows composed outside the lock that the table has changed.
  void PublishShape() noexcept REQUIRES(lock);
  // Notes the thread of a row of texts that takes the lock; the second
  // thread to write one opens the gate for good.
  void NoteTextsWriter() noexcept REQUIRES(lock);

  RgbColor RowBackground(RowKind kind) const noexcept REQUIRES(lock);
  // Composes the row drawn in `background` straight into the file's block
  // where it fits there whole, else in `row`, and hands it to the file.
  bool PutRow(detail::RowComposer& row, const detail::RowCells& cells,
              RgbColor background) noexcept REQUIRES(lock);
  // After a row has been handed to the file: flushes it with auto-flush on,
  // then counts it.
  bool FinishRow(RowKind kind, PendingHighlight highlight) noexcept
      REQUIRES(lock);
  // Composes a row of texts for the table it sees, in a colour of as many
  // digits as most rows have, unless it needs the table's widths or does
  // not fit it; false when its memory cannot be had.
  bool Prepare(PendingRow& pending) noexcept;
  // One row of texts, composed again if it must be.
  bool WriteTexts(PendingRow& pending) noexcept REQUIRES(lock);
  // A row of texts composed straight into the file's block; nothing when
  // it does not fit the composer's own memory or the block's room, and
  // must be written as WriteTexts writes it.
  std::optional<bool> WriteTextsIntoBlock(detail::RowCells& cells,
                                          const RowStyle& style,
                                          std::size_t count) noexcept
      REQUIRES(lock);

  // Read by every writer of a row before it takes the lock: apart from what
  // the lock's holder writes for each row, so that reading them does not
  // wait for a cache line that another core just wrote.
  std::atomic<std::uint64_t> shape{detail::TableShape::kNoTable};
  // Set by Open, constant while the log is open.
  bool escapeTexts = false;
  RgbColor evenRowColor = 0xFFFFFF;
  RgbColor oddRowColor = 0xF0F0F0;
  RgbColor spanRowColor = 0x80FF80;
  bool ownBlock = false;  // the file has a block of its own
  // Rows of texts may pass the gate: a thread-safe log with a block.
  bool gated = false;
  // Rows of texts have come from more than one thread, and the gate is
  // opened for them. Until then they take the lock, which costs a thread
  // alone less than passing the gate: a row that passes it is measured
  // before it is composed, and pays two atomic operations of its own.
  std::atomic<bool> shared{false};
  char* blockData = nullptr;
  std::size_t blockCapacity = 0;
  [[maybe_unused]] char apart[2 * kCacheLine] = {};  // never read or written
  // Where rows of texts pass without the lock, apart from everything else
  // too: every such row writes it.
  detail::BlockGate gate;
  [[maybe_unused]] char apartFromGate[kCacheLine] = {};

  // Made by Open and freed by Close.
  std::unique_ptr<detail::LogLock> lock;
  // The log's settings: a move of the log points this at the new log's.
  Settings* settings PT_GUARDED_BY(lock);
  // The name Open was given, as narrow text: what a stream opener receives
  // when that name is a path.
  detail::TextBuffer fileName GUARDED_BY(lock);
  int columnCount GUARDED_BY(lock) = 0;
  std::unique_ptr<detail::TableColumn[]> columns GUARDED_BY(lock);
  // The document's own settings, from its Open.
  bool stackTables GUARDED_BY(lock) = false;
  detail::LogFile file GUARDED_BY(lock);
  int rowCounter GUARDED_BY(lock) = 0;
  bool anyWidth GUARDED_BY(lock) = false;
  // The thread that wrote the last row of texts under the lock, while no
  // other has.
  std::thread::id textsWriter GUARDED_BY(lock);
  // The last cell font's opening, and the composer of rows of the column
  // texts.
  detail::FontOpening fontOpening GUARDED_BY(lock);
  // The head of the current table's spanning rows written under the lock.
  detail::SpanHead spanHead GUARDED_BY(lock);
  detail::RowComposer composer GUARDED_BY(lock);
};

HtmlLog::HtmlLog() noexcept = default;

HtmlLog::~HtmlLog() { Close(); }

HtmlLog::HtmlLog(HtmlLog&& other) noexcept { State::Move(other, *this); }

HtmlLog& HtmlLog::operator=(HtmlLog&& other) noexcept {
  if (this != &other) {
    Close();
    State::Move(other, *this);
  }
  return *this;
}

bool HtmlLog::Open(const char* fileName, bool threadSafe, OpenMode openMode,
                   const char* title, RgbColor backColor,
                   RgbColor textColor) noexcept {
  return Open(fileName, PositionalOptions(threadSafe, openMode, title,
                                          backColor, textColor));
}

bool HtmlLog::Open(const std::filesystem::path& fileName, bool threadSafe,
                   OpenMode openMode, const char* title, RgbColor backColor,
                   RgbColor textColor) noexcept {
  return Open(fileName, PositionalOptions(threadSafe, openMode, title,
                                          backColor, textColor));
}

bool HtmlLog::Open(const char* fileName, const OpenOptions& options) noexcept {
  if (fileName == nullptr) return false;
  return State::Start(*this, Destination{fileName, nullptr, nullptr}, options);
}

bool HtmlLog::Open(const std::filesystem::path& fileName,
                   const OpenOptions& options) noexcept {
  return State::Start(*this, Destination{nullptr, &fileName, nullptr}, options);
}

bool HtmlLog::OpenStream(std::FILE* stream,
                         const OpenOptions& options) noexcept {
  if (stream == nullptr) return false;
  return State::Start(*this, Destination{nullptr, nullptr, stream}, options);
}

// Before the first Open there is no state, so the settings are set here
// directly: without a lock, no other call may overlap these.
void HtmlLog::SetStreamOpener(StreamOpener opener, void* context) noexcept {
  if (state) {
    state->SetStreamOpener(opener, context);
  } else {
    settings.streamOpener = opener;
    settings.streamOpenerContext = context;
  }
}

void HtmlLog::HighlightNextRow(RgbColor color) noexcept {
  if (state) {
    state->HighlightNextRow(color);
  } else {
    settings.highlight = color;
  }
}

void HtmlLog::SetAutoFlush(bool on) noexcept {
  if (state) {
    state->SetAutoFlush(on);
  } else {
    settings.autoFlush = on;
  }
}

bool HtmlLog::IsOpen() const noexcept { return state && state->IsOpen(); }

bool HtmlLog::Close() noexcept { return IsOpen() && state->Close(); }

// Every cause is of the generic category, so its number says it all.
int HtmlLog::ErrorNumber() const noexcept {
  return (state ? state->Error() : settings.error).value();
}

bool HtmlLog::BeginTable(int columnCount, const char* caption, int border,
                         int widthPercent, TableAlign align) noexcept {
  return IsOpen() &&
         state->BeginTable(columnCount, caption, border, widthPercent, align);
}

bool HtmlLog::SetColumnText(int column, const char* text) noexcept {
  return text != nullptr && SetColumnText(column, std::string_view(text));
}

bool HtmlLog::SetColumnText(int column, std::string_view text) noexcept {
  return IsOpen() && state->SetColumnText(column, text);
}

bool HtmlLog::SetColumnWidth(int column, int width, bool inPixels) noexcept {
  return IsOpen() && state->SetColumnWidth(column, width, inPixels);
}

bool HtmlLog::WriteRow(const CellFont* font, RowKind kind) noexcept {
  return IsOpen() && state->WriteRow(font, kind);
}

bool HtmlLog::WriteRow(std::initializer_list<CellValue> cells,
                       const RowStyle& style) noexcept {
  for (const CellValue& cell : cells) {
    if (cell.ValueType() == CellValue::Type::NullText) return false;
  }
  detail::RowCells given;
  given.values = cells.begin();
  given.textCount = cells.size();
  return IsOpen() && state->WriteGiven(given, style);
}

bool HtmlLog::WriteRow(const std::string_view* texts, std::size_t count,
                       const RowStyle& style) noexcept {
  if (texts == nullptr && count != 0) return false;
  detail::RowCells given;
  given.texts = texts;
  given.textCount = count;
  return IsOpen() && state->WriteGiven(given, style);
}

bool HtmlLog::Flush() noexcept { return IsOpen() && state->Flush(); }

bool HtmlLog::State::Start(HtmlLog& log, Destination to,
                           const OpenOptions& options) noexcept {
  log.Close();
  if (!log.state) log.state.reset(new (std::nothrow) State(log.settings));
  if (!log.state) {
    log.settings.error = OutOfMemory();
    return false;
  }
  return log.state->Open(to, options);
}

void HtmlLog::State::Move(HtmlLog& from, HtmlLog& to) noexcept {
  to.settings = from.settings;
  to.state = std::move(from.state);
  if (to.state) to.state->settings = &to.settings;
  from.settings = Settings();
}

// Every step of Open after the lock runs under it. The file is closed here:
// the previous document's Close closed it.
bool HtmlLog::State::Open(Destination to, const OpenOptions& options) noexcept {
  lock = CreateLock(options.threadSafe);
  // Without a lock the guard locks nothing: the log stays closed, and no
  // other call may overlap Open.
  detail::LockGuard guard(lock.get());
  if (!lock) {
    settings->error = OutOfMemory();
    return false;
  }
  if (options.autoFlush) settings->autoFlush = true;
  escapeTexts = options.escapeTexts;
  stackTables = options.stackTables;
  evenRowColor = options.evenRowColor;
  oddRowColor = options.oddRowColor;
  spanRowColor = options.spanRowColor;

  if (!CopyName(to)) {
    settings->error = OutOfMemory();
    return false;
  }
  const char* modeText = nullptr;
  bool writeHeader = true;
  detail::DocumentMender mender;
  switch (options.mode) {
    case OpenMode::Append:
      modeText = "ab";
      writeHeader = !HoldsBytes(to);
      if (!writeHeader) FindCut(to, mender);
      break;
    case OpenMode::Overwrite:
      modeText = "wb";
      break;
  }
  ownBlock = false;
  gated = false;
  shared.store(false, std::memory_order_relaxed);
  textsWriter = std::thread::id();
  if (modeText == nullptr) return false;  // as if no file could be opened
  if (!OpenFile(to, modeText)) {
    settings->error = file.Error();
    return false;
  }
  settings->error.clear();
  detail::OutputBlock* block = file.Block();
  ownBlock = block != nullptr;
  gated = ownBlock && options.threadSafe &&
          block->Capacity() <= detail::BlockGate::kMaxOffset;
  blockData = ownBlock ? block->Data() : nullptr;
  blockCapacity = ownBlock ? block->Capacity() : 0;
  const bool started =
      writeHeader
          ? detail::WriteDocumentHeader(file, options)
          : mender.Write(file) && (!stackTables || detail::WriteRunStart(file));
  OpenGate();
  return started || Fail();
}

// A name that cannot be copied fails Open, so that no stream opener is ever
// handed an empty name or the previous one. A stream has no name to keep.
bool HtmlLog::State::CopyName(Destination to) noexcept {
  if (to.narrow != nullptr) return fileName.Assign(to.narrow);
  if (to.path != nullptr) return detail::NarrowName(*to.path, fileName);
  return true;
}

bool HtmlLog::State::OpenFile(Destination to, const char* modeText) noexcept {
  if (to.stream != nullptr) return file.Borrow(to.stream);
  if (settings->streamOpener != nullptr) {
    const char* text = to.narrow != nullptr ? to.narrow : fileName.CStr();
    errno = 0;  // so that an opener that sets none gives no stale cause
    return file.Adopt(
        settings->streamOpener(text, modeText, settings->streamOpenerContext));
  }
  return to.narrow != nullptr ? file.Open(to.narrow, modeText)
                              : file.Open(*to.path, modeText);
}

bool HtmlLog::State::Close() noexcept {
  bool ended = false;
  {
    detail::LockGuard guard(lock.get());
    CloseGate();  // and closed it stays
    gated = false;
    rowCounter = 0;
    ReleaseTable();
    if (file.IsOpen()) ended = EndDocument() || Fail();
  }  // the guard is gone before the lock it holds is freed
  lock.reset();
  return ended;
}

bool HtmlLog::State::EndDocument() noexcept {
  // After a failed write the trailer would follow a cut row: the file
  // keeps the document up to the failure instead.
  const bool written = detail::WriteDocumentTrailer(file) && file.Flush();
  return file.Close() && written;
}

std::error_code HtmlLog::State::Error() const noexcept {
  detail::LockGuard guard(lock.get());
  return settings->error;
}

bool HtmlLog::State::BeginTable(int count, const char* caption, int border,
                                int widthPercent, TableAlign align) noexcept {
  if (detail::AlignWord(align) == nullptr) return false;
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  rowCounter = 0;
  if (!file.IsOpen()) return false;
  if (columns) {
    ReleaseTable();
    if (!detail::WriteTableSeparator(file, stackTables)) return Fail();
  }
  if (count < 0) return false;
  return (CreateTable(count) &&
          detail::WriteTableOpening(file, widthPercent, border, align) &&
          (caption == nullptr ||
           detail::WriteCaption(file, caption, escapeTexts))) ||
         Fail();
}

bool HtmlLog::State::SetColumnText(int column, std::string_view text) noexcept {
  if (text.size() >= std::size_t(INT_MAX)) return false;
  // An empty view may have no characters at all.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  detail::LockGuard guard(lock.get());
  if (!IsColumn(column)) return false;
  return columns[column].Text().Assign(bytes, int(text.size())) || Fail();
}

bool HtmlLog::State::SetColumnWidth(int column, int width,
                                    bool inPixels) noexcept {
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  if (!IsColumn(column) || !columns[column].SetWidth(width, inPixels)) {
    return false;
  }
  anyWidth = true;
  PublishShape();
  return true;
}

bool HtmlLog::State::WriteRow(const CellFont* font, RowKind kind) noexcept {
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  // A row outside a table would break the document.
  if (!file.IsOpen() || !columns) return false;
  if (kind == RowKind::Span && columnCount == 0) return false;

  detail::RowCells cells;
  cells.header = kind == RowKind::Header;
  cells.span = kind == RowKind::Span;
  cells.font = font ? &fontOpening.For(*font) : nullptr;
  cells.spanHead = &spanHead;
  cells.columnCount = columnCount;
  cells.columns = columns.get();
  cells.escape = escapeTexts;
  return (PutRow(composer, cells, RowBackground(kind)) &&
          FinishRow(kind, PendingHighlight::Clear)) ||
         Fail();
}

bool HtmlLog::State::WriteGiven(detail::RowCells& cells,
                                const RowStyle& style) noexcept {
  const std::size_t count = cells.textCount;
  const bool span = style.kind == RowKind::Span;
  cells.header = style.kind == RowKind::Header;
  cells.span = span;
  // A row composed before the lock brings its own font opening; one
  // composed under it uses the log's, which follows the font from row to
  // row.
  detail::FontOpening font;
  if (style.font && (gated || !ownBlock)) cells.font = &font.For(*style.font);
  cells.givenTexts = true;
  cells.escape = escapeTexts;
  if (gated && shared.load(std::memory_order_relaxed) &&
      AddPastGate(cells, style, count, GateWait::Briefly)) {
    return true;
  }
  detail::RowComposer row;
  PendingRow mine{row, cells, style, count};
  if (ownBlock) {
    // In front of the file's own block the row is composed under the lock,
    // straight into the block where it fits, else as without a block.
    detail::LockGuard guard(lock.get());
    // The gate may have opened while the row waited for the lock. It then
    // passes like any other, rather than close the gate on the rows behind.
    if (gated && shared.load(std::memory_order_relaxed) &&
        AddPastGate(cells, style, count, GateWait::No)) {
      return true;
    }
    if (gated) NoteTextsWriter();
    const GateClosed closed(*this);
    if (style.font) cells.font = &fontOpening.For(*style.font);
    if (const std::optional<bool> written =
            WriteTextsIntoBlock(cells, style, count)) {
      return *written;
    }
    if (!Prepare(mine)) return Fail();
    return WriteTexts(mine);
  }
  // Where the stream buffers the bytes itself, the row is composed before
  // the lock is taken; only its colour is filled in under the lock, or it
  // is composed again there if it must be.
  const bool prepared = Prepare(mine);
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  if (!prepared) return Fail();
  return WriteTexts(mine);
}

bool HtmlLog::State::Prepare(PendingRow& pending) noexcept {
  const RowStyle& style = pending.style;
  const detail::TableShape seen{shape.load(std::memory_order_acquire)};
  pending.seenShape = seen.word;
  const bool needsWidths =
      (style.font || style.kind == RowKind::Span) && seen.HasWidths();
  if (!seen.Fits(pending.count, style.kind) || needsWidths) return true;
  pending.cells.columnCount = seen.ColumnCount();
  pending.composed =
      pending.row.Compose(pending.cells, style.highlight.value_or(0xFFFFFF));
  return pending.composed;
}

bool HtmlLog::State::Flush() noexcept {
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  if (!file.IsOpen()) return false;
  return file.Flush() || Fail();
}

void HtmlLog::State::HighlightNextRow(RgbColor color) noexcept {
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  settings->highlight = color;
}

void HtmlLog::State::SetAutoFlush(bool on) noexcept {
  detail::LockGuard guard(lock.get());
  const GateClosed closed(*this);
  settings->autoFlush = on;
}

void HtmlLog::State::SetStreamOpener(StreamOpener opener,
                                     void* context) noexcept {
  detail::LockGuard guard(lock.get());
  settings->streamOpener = opener;
  settings->streamOpenerContext = context;
}

bool HtmlLog::State::CreateTable(int count) noexcept {
  columns.reset(new (std::nothrow) detail::TableColumn[std::size_t(count)]);
  if (!columns) return false;
  columnCount = count;
  anyWidth = false;
  PublishShape();
  return true;
}

void HtmlLog::State::ReleaseTable() noexcept {
  columns.reset();
  columnCount = 0;
  anyWidth = false;
  PublishShape();
}

void HtmlLog::State::PublishShape() noexcept {
  const detail::TableShape previous{shape.load(std::memory_order_relaxed)};
  const detail::TableShape next =
      columns ? previous.WithTable(columnCount, anyWidth)
              : previous.WithoutTable();
  shape.store(next.word, std::memory_order_release);
  if (columns && columnCount > 0)
    spanHead.Make(columnCount, columns[0].Width());
}

void HtmlLog::State::CloseGate() noexcept {
  if (!gated) return;
  if (const auto place = gate.Close()) {
    detail::OutputBlock* block = file.Block();
    block->Commit(place->offset - block->Size());
    rowCounter = place->odd ? 1 : 0;
  }
}

void HtmlLog::State::NoteTextsWriter() noexcept {
  const std::thread::id writer = std::this_thread::get_id();
  if (writer == textsWriter || shared.load(std::memory_order_relaxed)) return;
  if (textsWriter == std::thread::id()) {
    textsWriter = writer;
  } else {
    shared.store(true, std::memory_order_relaxed);
  }
}

void HtmlLog::State::OpenGate() noexcept {
  if (!gated || !shared.load(std::memory_order_relaxed) || !file.IsOpen() ||
      file.Failed() || settings->highlight || settings->autoFlush) {
    return;
  }
  gate.Open(file.Block()->Size(), rowCounter % 2 != 0,
            detail::TableShape{shape.load(std::memory_order_relaxed)});
}

bool HtmlLog::State::AddPastGate(detail::RowCells& cells, const RowStyle& style,
                                 std::size_t count, GateWait wait) noexcept {
  const bool span = style.kind == RowKind::Span;
  detail::BlockGate::View seen = gate.Look();
  RgbColor background = 0;
  std::size_t size = 0;
  int sizedColumns = -1;
  int sizedDigits = 0;
  for (;;) {
    if (!seen.IsOpen()) {
      // Most often the gate is closed for as long as the lock's holder
      // hands a full block to the stream: a row that waits for it to open
      // costs less than one that queues for the lock.
      if (wait == GateWait::No) return false;
      seen = gate.AwaitOpen();
      wait = GateWait::No;  // once
      continue;
    }
    const detail::TableShape table = seen.Table();
    if (!table.Fits(count, style.kind) ||
        ((style.font || span) && table.HasWidths())) {
      return false;
    }
    background = style.highlight ? *style.highlight
                 : span          ? spanRowColor
                 : seen.Odd()    ? oddRowColor
                                 : evenRowColor;
    // The size changes with the table and the colour's digits only.
    const int digits = detail::HexDigits(background.value);
    if (table.ColumnCount() != sizedColumns || digits != sizedDigits) {
      cells.columnCount = table.ColumnCount();
      size = detail::RowComposer::Measure(cells, background);
      if (!detail::RowComposer::FitsInline(cells, size)) return false;
      sizedColumns = table.ColumnCount();
      sizedDigits = digits;
    }
    if (!seen.HasRoomForOneMore()) return false;
    if (size <= blockCapacity - seen.Offset()) {
      if (gate.Take(seen, size, !span)) break;
      seen = gate.BackOff();
    } else if (wait == GateWait::No || gate.Shut(seen)) {
      // The block is full, and this row hands it to the stream under the
      // lock; the gate it shut keeps the rows behind it waiting there.
      return false;
    }
  }
  detail::RowComposer::ComposeAt(cells, background, blockData + seen.Offset());
  gate.Filled();
  return true;
}

RgbColor HtmlLog::State::RowBackground(RowKind kind) const noexcept {
  if (settings->highlight) return *settings->highlight;
  if (kind == RowKind::Span) return spanRowColor;
  return rowCounter % 2 != 0 ? oddRowColor : evenRowColor;
}

bool HtmlLog::State::WriteTexts(PendingRow& pending) noexcept {
  const RowStyle& style = pending.style;
  const detail::TableShape current{shape.load(std::memory_order_relaxed)};
  if (!file.IsOpen() || !current.Fits(pending.count, style.kind)) return false;
  const RgbColor background =
      style.highlight.value_or(RowBackground(style.kind));
  const PendingHighlight highlight =
      style.highlight ? PendingHighlight::Keep : PendingHighlight::Clear;
  if (pending.composed && current.word == pending.seenShape &&
      pending.row.Recolor(background)) {
    return (file.Write(pending.row.Data(), pending.row.Size()) &&
            FinishRow(style.kind, highlight)) ||
           Fail();
  }
  pending.cells.spanHead = &spanHead;
  pending.cells.columnCount = columnCount;
  pending.cells.columns = columns.get();
  return (PutRow(pending.row, pending.cells, background) &&
          FinishRow(style.kind, highlight)) ||
         Fail();
}

std::optional<bool> HtmlLog::State::WriteTextsIntoBlock(
    detail::RowCells& cells, const RowStyle& style,
    std::size_t count) noexcept {
  const detail::TableShape current{shape.load(std::memory_order_relaxed)};
  if (!file.IsOpen() || !current.Fits(count, style.kind)) return false;
  // A failed file refuses the row; WriteTexts says so.
  if (file.Failed()) return std::nullopt;
  detail::OutputBlock* block = file.Block();
  const RgbColor background =
      style.highlight.value_or(RowBackground(style.kind));
  cells.spanHead = &spanHead;
  cells.columnCount = columnCount;
  cells.columns = columns.get();
  // Nothing is allocated here, so that a row that does not fit is written
  // with the allocations it makes without a block.
  const char* end = detail::RowComposer::ComposeWithin(
      cells, background, block->End(), block->Room());
  if (end == nullptr) return std::nullopt;
  block->Commit(std::size_t(end - block->End()));
  return FinishRow(style.kind, style.highlight ? PendingHighlight::Keep
                                               : PendingHighlight::Clear) ||
         Fail();
}

bool HtmlLog::State::PutRow(detail::RowComposer& row,
                            const detail::RowCells& cells,
                            RgbColor background) noexcept {
  detail::OutputBlock* block = file.Block();
  if (block != nullptr && !file.Failed()) {
    // A row too long for the composer's own memory is composed in a heap
    // block of its own, as it would be without the file's block, so that
    // the log allocates alike either way.
    if (const char* end = detail::RowComposer::ComposeWithin(
            cells, background, block->End(), block->Room())) {
      block->Commit(std::size_t(end - block->End()));
      return true;
    }
  }
  return row.Compose(cells, background) && file.Write(row.Data(), row.Size());
}

bool HtmlLog::State::FinishRow(RowKind kind,
                               PendingHighlight highlight) noexcept {
  if (settings->autoFlush && !file.Flush()) return false;
  // A spanning row is not counted and keeps a pending highlight. The
  // highlight is cleared only when set, so that rows leave the log's
  // settings unwritten.
  if (kind == RowKind::Span) return true;
  if (highlight == PendingHighlight::Clear && settings->highlight) {
    settings->highlight.reset();
  }
  rowCounter = NextRowNumber(rowCounter);
  return true;
}

}  // namespace tablelog
