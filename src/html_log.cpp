#include "tablelog/html_log.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "detail/critical_section_lock.h"
#include "detail/file_system.h"
#include "detail/html_entities.h"
#include "detail/line_buffer.h"
#include "detail/log_file.h"
#include "detail/log_lock.h"
#include "detail/row_composer.h"
#include "detail/table_column.h"
#include "detail/text_buffer.h"

namespace tablelog {

namespace {

constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
constexpr char kHeadAndBody[] =
    "<HTML>\n<HEAD>\n%s <TITLE>%s</TITLE>\n</HEAD>\n\n"
    "<BODY %s=\"#%06X\" TEXT=\"#%06X\">";
constexpr char kUtf8Declaration[] =
    " <META HTTP-EQUIV=\"Content-Type\" "
    "CONTENT=\"text/html; charset=UTF-8\">\n";
// The attribute browsers know, and the one of the first documents, kept so
// that their bytes stay the same.
constexpr char kPageBackground[] = "BGCOLOR";
constexpr char kClassicBackground[] = "BACKCOLOR";
constexpr char kDefaultTitle[] = "HTML Log";
constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";

constexpr char kTableSeparator[] = "</TABLE><br>";
constexpr char kTableOpening[] =
    "<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">";
constexpr char kCaption[] =
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>";
constexpr char kPixelWidth[] = "WIDTH=\"%d\"";
constexpr char kPercentWidth[] = "WIDTH=\"%d%%\"";

const char* AlignWord(TableAlign align) noexcept {
  switch (align) {
    case TableAlign::Left:
      return "LEFT";
    case TableAlign::Right:
      return "RIGHT";
    case TableAlign::Center:
      return "CENTER";
  }
  return nullptr;
}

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

// The options that the positional Open stands for: every newer one off.
OpenOptions PositionalOptions(bool threadSafe, OpenMode openMode,
                              const char* title, RgbColor backColor,
                              RgbColor textColor) noexcept {
  OpenOptions options;
  options.threadSafe = threadSafe;
  options.mode = openMode;
  options.title = title;
  options.backColor = backColor;
  options.textColor = textColor;
  return options;
}

// A file name as Open was given it: the C library's narrow name, or a path.
struct FileName {
  const char* narrow = nullptr;
  const std::filesystem::path* path = nullptr;
};

// The text of a title or caption line: the text itself, or its escaped form
// in memory of its own when the document escapes its texts.
class LineText {
 public:
  LineText() noexcept = default;
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;

  bool Make(const char* text, bool escape) noexcept {
    view = text;
    const std::string_view original(text);
    const std::size_t extra = escape ? detail::EscapeExtraLength(text) : 0;
    if (extra == 0) return true;
    if (original.size() + extra >= std::size_t(INT_MAX)) return false;
    escaped.reset(new (std::nothrow) char[original.size() + extra + 1]);
    if (!escaped) return false;
    *detail::WriteEscaped(original, escaped.get()) = '\0';
    view = escaped.get();
    return true;
  }
  const char* CStr() const noexcept { return view; }

 private:
  const char* view = "";
  std::unique_ptr<char[]> escaped;
};

// What a row composed outside the lock needs to know of the table, in one
// word so that one load sees all of it at once: the column count (bits 0 to
// 31, all set without a table), whether any width attribute is set (bit 32)
// and a count of changes (the rest), so that a row composed for an older
// table is noticed under the lock and composed again.
struct TableShape {
  static constexpr std::uint64_t kNoTable = 0xFFFFFFFF;
  static constexpr std::uint64_t kWidthsBit = std::uint64_t(1) << 32;
  static constexpr std::uint64_t kChange = std::uint64_t(1) << 33;

  std::uint64_t word;

  bool HasTable() const noexcept { return (word & kNoTable) != kNoTable; }
  int ColumnCount() const noexcept { return int(word & kNoTable); }
  bool HasWidths() const noexcept { return (word & kWidthsBit) != 0; }
};

// Whether a row of `count` texts fits the table; a spanning row takes one
// text at most and needs a column to span.
bool Fits(TableShape table, std::size_t count, bool span) noexcept {
  return table.HasTable() && count <= std::size_t(table.ColumnCount()) &&
         (!span || (table.ColumnCount() > 0 && count <= 1));
}

constexpr std::size_t kCacheLine = 64;

}  // namespace

struct HtmlLog::State {
  // A row of texts composed before the lock was taken.
  struct PendingRow {
    detail::RowComposer& row;
    detail::RowCells& cells;
    const RowStyle& style;
    std::size_t count;
    std::uint64_t seenShape;  // the table it was composed for
    bool composed;
  };

  static bool Open(HtmlLog& log, FileName name,
                   const OpenOptions& options) noexcept;
  bool OpenFile(const HtmlLog& log, FileName name,
                const char* modeText) noexcept;
  bool WriteHeader(const OpenOptions& options) noexcept;

  bool IsColumn(int column) const noexcept {
    return columns != nullptr && column >= 0 && column < columnCount;
  }
  bool CreateTable(int count) noexcept;
  void ReleaseTable() noexcept;
  // Tells rows composed outside the lock that the table has changed.
  void PublishShape(bool widthsChanged) noexcept;
  RgbColor RowBackground(const HtmlLog& log, RowKind kind) const noexcept;
  bool FlushRowIfAuto(const HtmlLog& log) noexcept {
    return !log.autoFlush || file.Flush();
  }
  // Hands a composed row to the file and counts it.
  bool WriteComposed(HtmlLog& log, const detail::RowComposer& row, bool span,
                     bool clearsHighlight) noexcept;
  // A row of the cells given with the call, composed before the lock is
  // taken where it can be.
  bool WriteGiven(HtmlLog& log, detail::RowCells& cells,
                  const RowStyle& style) noexcept;
  // Under the lock: one row of texts, composed again if it must be.
  bool WriteTexts(HtmlLog& log, PendingRow& pending) noexcept;

  // Read by every writer of a row before it takes the lock: apart from what
  // the lock's holder writes for each row, so that reading them does not
  // wait for a cache line that another core just wrote.
  std::atomic<std::uint64_t> shape{TableShape::kNoTable};
  // Set by Open, constant while the log is open.
  bool escapeTexts = false;
  char apart[2 * kCacheLine] = {};

  detail::TextBuffer fileName;  // kept for reference only
  int columnCount = 0;
  std::unique_ptr<detail::TableColumn[]> columns;
  const RgbColor evenRowColor = 0xFFFFFF;
  const RgbColor oddRowColor = 0xF0F0F0;
  const RgbColor spanRowColor = 0x80FF80;
  detail::LogFile file;
  int rowCounter = 0;
  std::unique_ptr<detail::LogLock> lock;
  bool anyWidth = false;
  // The last cell font's opening, and the composer of rows of the column
  // texts, both used only under the lock.
  detail::FontOpening fontOpening;
  detail::RowComposer composer;
};

HtmlLog::HtmlLog() noexcept = default;

HtmlLog::~HtmlLog() { Close(); }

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
  FileName name;
  name.narrow = fileName;
  return State::Open(*this, name, options);
}

bool HtmlLog::Open(const std::filesystem::path& fileName,
                   const OpenOptions& options) noexcept {
  FileName name;
  name.path = &fileName;
  return State::Open(*this, name, options);
}

bool HtmlLog::State::Open(HtmlLog& log, FileName name,
                          const OpenOptions& options) noexcept {
  log.Close();
  if (!log.state) {
    log.state.reset(new (std::nothrow) State);
    if (!log.state) return false;
  }
  State& self = *log.state;
  self.lock = CreateLock(options.threadSafe);
  if (!self.lock) return false;
  detail::LockGuard guard(self.lock.get());
  if (options.autoFlush) log.autoFlush = true;
  self.escapeTexts = options.escapeTexts;

  // A failure to keep the name is ignored: it is kept for reference only.
  if (name.narrow != nullptr) {
    self.fileName.Assign(name.narrow);
  } else {
    detail::NarrowName(*name.path, self.fileName);
  }
  const char* modeText = nullptr;
  bool writeHeader = true;
  switch (options.mode) {
    case OpenMode::Append:
      modeText = "ab";
      writeHeader = name.narrow != nullptr ? !detail::HoldsBytes(name.narrow)
                                           : !detail::HoldsBytes(*name.path);
      break;
    case OpenMode::Overwrite:
      modeText = "w+b";
      break;
  }
  if (modeText == nullptr) {
    self.file.Close();  // as if the file could not be opened
    return false;
  }
  if (!self.OpenFile(log, name, modeText)) return false;
  return !writeHeader || self.WriteHeader(options);
}

bool HtmlLog::State::OpenFile(const HtmlLog& log, FileName name,
                              const char* modeText) noexcept {
  if (log.streamOpener != nullptr) {
    file.Close();  // before the opener, which may open the same file again
    const char* text = name.narrow != nullptr ? name.narrow : fileName.CStr();
    return file.Adopt(
        log.streamOpener(text, modeText, log.streamOpenerContext));
  }
  return name.narrow != nullptr ? file.Open(name.narrow, modeText)
                                : file.Open(*name.path, modeText);
}

bool HtmlLog::State::WriteHeader(const OpenOptions& options) noexcept {
  LineText title;
  detail::LineBuffer line;
  return title.Make(options.title ? options.title : kDefaultTitle,
                    options.escapeTexts) &&
         line.Format(kHeadAndBody, options.declareUtf8 ? kUtf8Declaration : "",
                     title.CStr(),
                     options.pageColors ? kPageBackground : kClassicBackground,
                     unsigned(options.backColor.value),
                     unsigned(options.textColor.value)) &&
         file.WriteLine(kDoctype) && file.WriteLine(line.Data(), line.Length());
}

void HtmlLog::SetStreamOpener(StreamOpener opener, void* context) noexcept {
  streamOpener = opener;
  streamOpenerContext = context;
}

bool HtmlLog::IsOpen() const noexcept { return state && state->lock; }

bool HtmlLog::Close() noexcept {
  if (!IsOpen()) return false;
  State& self = *state;
  bool written = false;
  {
    detail::LockGuard guard(self.lock.get());
    self.rowCounter = 0;
    self.ReleaseTable();
    // After a failed write the trailer would follow a cut row: the file
    // keeps the document up to the failure instead.
    written = self.file.IsOpen() && self.file.WriteLine(kTrailer) &&
              self.file.Flush();
  }  // the guard is gone before the lock it holds is freed
  self.lock.reset();
  return written;
}

bool HtmlLog::BeginTable(int columnCount, const char* caption, int border,
                         int widthPercent, TableAlign align) noexcept {
  if (!IsOpen()) return false;
  const char* alignWord = AlignWord(align);
  if (alignWord == nullptr) return false;
  State& self = *state;
  detail::LockGuard guard(self.lock.get());
  self.rowCounter = 0;
  if (!self.file.IsOpen()) return false;
  if (self.columns) {
    self.ReleaseTable();
    if (!self.file.WriteLine(kTableSeparator)) return false;
  }
  if (!self.CreateTable(columnCount)) return false;

  detail::LineBuffer line;
  if (!line.Format(kTableOpening, widthPercent, border, alignWord) ||
      !self.file.WriteLine(line.Data(), line.Length())) {
    return false;
  }
  if (caption == nullptr) return true;
  LineText text;
  return text.Make(caption, self.escapeTexts) &&
         line.Format(kCaption, text.CStr()) &&
         self.file.WriteLine(line.Data(), line.Length());
}

bool HtmlLog::SetColumnText(int column, const char* text) noexcept {
  if (!IsOpen() || text == nullptr) return false;
  detail::LockGuard guard(state->lock.get());
  return state->IsColumn(column) && state->columns[column].text.Assign(text);
}

bool HtmlLog::SetColumnText(int column, std::string_view text) noexcept {
  if (!IsOpen() || text.size() >= std::size_t(INT_MAX)) return false;
  detail::LockGuard guard(state->lock.get());
  // An empty view may have no characters at all.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  return state->IsColumn(column) &&
         state->columns[column].text.Assign(bytes, int(text.size()));
}

bool HtmlLog::SetColumnWidth(int column, int width, bool inPixels) noexcept {
  if (!IsOpen()) return false;
  State& self = *state;
  detail::LockGuard guard(self.lock.get());
  if (!self.IsColumn(column)) return false;
  if (!inPixels && (width < 0 || width > 100)) return false;
  char* attribute = self.columns[column].widthAttribute;
  std::snprintf(attribute, detail::TableColumn::kWidthAttributeSize,
                inPixels ? kPixelWidth : kPercentWidth, width);
  self.PublishShape(true);
  return true;
}

void HtmlLog::HighlightNextRow(RgbColor color) noexcept {
  detail::LockGuard guard(IsOpen() ? state->lock.get() : nullptr);
  highlightColor = color;
  highlightPending = true;
}

bool HtmlLog::WriteRow(const CellFont* font, RowKind kind) noexcept {
  if (!IsOpen()) return false;
  State& self = *state;
  detail::LockGuard guard(self.lock.get());
  if (!self.file.IsOpen()) return false;
  if (kind == RowKind::Span && self.columnCount == 0) return false;

  detail::RowCells cells;
  cells.header = kind == RowKind::Header;
  cells.span = kind == RowKind::Span;
  cells.font = font ? &self.fontOpening.For(*font) : nullptr;
  cells.columnCount = self.columnCount;
  cells.columns = self.columns.get();
  cells.escape = self.escapeTexts;
  return self.composer.Compose(cells, self.RowBackground(*this, kind)) &&
         self.WriteComposed(*this, self.composer, cells.span, true);
}

bool HtmlLog::WriteRow(std::initializer_list<CellValue> cells,
                       const RowStyle& style) noexcept {
  if (!IsOpen()) return false;
  for (const CellValue& cell : cells) {
    if (cell.ValueType() == CellValue::Type::NullText) return false;
  }
  detail::RowCells given;
  given.values = cells.begin();
  given.textCount = cells.size();
  return state->WriteGiven(*this, given, style);
}

bool HtmlLog::WriteRow(const std::string_view* texts, std::size_t count,
                       const RowStyle& style) noexcept {
  if (!IsOpen() || (texts == nullptr && count != 0)) return false;
  detail::RowCells given;
  given.texts = texts;
  given.textCount = count;
  return state->WriteGiven(*this, given, style);
}

bool HtmlLog::State::WriteGiven(HtmlLog& log, detail::RowCells& cells,
                                const RowStyle& style) noexcept {
  const std::size_t count = cells.textCount;
  const bool span = style.kind == RowKind::Span;

  cells.header = style.kind == RowKind::Header;
  cells.span = span;
  detail::FontOpening font;
  if (style.font) cells.font = &font.For(*style.font);
  cells.givenTexts = true;
  cells.escape = escapeTexts;
  detail::RowComposer row;

  // The row is composed before the lock is taken, in a colour of as many
  // digits as most rows have; only the colour is filled in under the lock.
  // A row that needs the table's widths, or that finds the table changed
  // once it holds the lock, is composed again there.
  const TableShape seen{shape.load(std::memory_order_acquire)};
  const bool needsWidths = (style.font || span) && seen.HasWidths();
  bool composed = false;
  if (Fits(seen, count, span) && !needsWidths) {
    cells.columnCount = seen.ColumnCount();
    composed = row.Compose(cells, style.highlight.value_or(0xFFFFFF));
    if (!composed) return false;
  }
  PendingRow mine{row, cells, style, count, seen.word, composed};
  detail::LockGuard guard(lock.get());
  return WriteTexts(log, mine);
}

bool HtmlLog::Flush() noexcept {
  if (!IsOpen()) return false;
  detail::LockGuard guard(state->lock.get());
  return state->file.Flush();
}

void HtmlLog::SetAutoFlush(bool on) noexcept {
  detail::LockGuard guard(IsOpen() ? state->lock.get() : nullptr);
  autoFlush = on;
}

bool HtmlLog::State::CreateTable(int count) noexcept {
  if (count < 0) return false;
  columns.reset(new (std::nothrow) detail::TableColumn[std::size_t(count)]);
  if (!columns) return false;
  columnCount = count;
  anyWidth = false;
  PublishShape(false);
  return true;
}

void HtmlLog::State::ReleaseTable() noexcept {
  columns.reset();
  columnCount = 0;
  anyWidth = false;
  PublishShape(false);
}

void HtmlLog::State::PublishShape(bool widthsChanged) noexcept {
  anyWidth = anyWidth || widthsChanged;
  std::uint64_t word = columns ? std::uint64_t(std::uint32_t(columnCount))
                               : TableShape::kNoTable;
  if (anyWidth) word |= TableShape::kWidthsBit;
  const std::uint64_t changes =
      (shape.load(std::memory_order_relaxed) & ~(TableShape::kChange - 1)) +
      TableShape::kChange;
  shape.store(changes | word, std::memory_order_release);
}

RgbColor HtmlLog::State::RowBackground(const HtmlLog& log,
                                       RowKind kind) const noexcept {
  if (log.highlightPending) return log.highlightColor;
  if (kind == RowKind::Span) return spanRowColor;
  return rowCounter % 2 != 0 ? oddRowColor : evenRowColor;
}

bool HtmlLog::State::WriteTexts(HtmlLog& log, PendingRow& pending) noexcept {
  const RowStyle& style = pending.style;
  const bool span = style.kind == RowKind::Span;
  const TableShape current{shape.load(std::memory_order_relaxed)};
  if (!file.IsOpen() || !Fits(current, pending.count, span)) return false;
  const RgbColor background =
      style.highlight.value_or(RowBackground(log, style.kind));
  if (!pending.composed || current.word != pending.seenShape ||
      !pending.row.Recolor(background)) {
    pending.cells.columnCount = columnCount;
    pending.cells.columns = columns.get();
    if (!pending.row.Compose(pending.cells, background)) return false;
  }
  return WriteComposed(log, pending.row, span, !style.highlight);
}

bool HtmlLog::State::WriteComposed(HtmlLog& log, const detail::RowComposer& row,
                                   bool span, bool clearsHighlight) noexcept {
  if (!file.Write(row.Data(), row.Size()) || !FlushRowIfAuto(log)) {
    return false;
  }
  // A spanning row is not counted and keeps a pending highlight. The
  // highlight is cleared only when set, so that rows leave the log's
  // settings unwritten.
  if (span) return true;
  if (clearsHighlight && log.highlightPending) log.highlightPending = false;
  rowCounter = NextRowNumber(rowCounter);
  return true;
}

}  // namespace tablelog
