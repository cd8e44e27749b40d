#ifndef TABLELOG_HTML_LOG_H_
#define TABLELOG_HTML_LOG_H_

#include <cstdio>
#include <memory>

#include "tablelog/cell_font.h"
#include "tablelog/detail/cell_formatter.h"
#include "tablelog/detail/log_file.h"
#include "tablelog/detail/log_lock.h"
#include "tablelog/detail/table_column.h"
#include "tablelog/detail/text_buffer.h"
#include "tablelog/export.h"
#include "tablelog/rgb_color.h"

namespace tablelog {

enum class OpenMode : int {
  Append = 0,     // continue an existing file, or start a new one
  Overwrite = 1,  // start a new document, truncating the file
};

enum class TableAlign : int { Left = 0, Right = 1, Center = 2 };

// A kind outside these three is written like Data.
enum class RowKind : int { Data = 0, Header = 1, Span = 2 };

// Writes a log as an HTML 3.2 document of captioned tables, one table row per
// WriteRow call, with alternating row colours, a one-row highlight and
// full-width spanning rows.
//
// Every operation that can fail returns false; nothing throws or prints.
// Opened thread-safe, one critical section serialises every operation, so
// rows from different threads never mix. Open, Close and destruction must not
// overlap any other call on the same log.
class TABLELOG_API HtmlLog {
 public:
  HtmlLog() noexcept;
  virtual ~HtmlLog();
  HtmlLog(const HtmlLog&) = delete;
  HtmlLog& operator=(const HtmlLog&) = delete;

  // Starts a document in `fileName` (closing the previous one first). The
  // header is written when the file is new or truncated; an existing file
  // opened with Append is continued as it is. A null `title` gives
  // "HTML Log". False when the lock, the file or the header fails.
  bool Open(const char* fileName, bool threadSafe, OpenMode openMode,
            const char* title = nullptr, RgbColor backColor = 0xFFFFFF,
            RgbColor textColor = 0x000000) noexcept;

  // Where every later Open gets its stream: `opener(fileName, modeText,
  // context)` with the mode text "ab" (Append) or "w+b" (Overwrite) returns a
  // stream ready for writing, or null when it cannot, which Open reports like
  // a file that cannot be opened. The log owns the stream it is given and
  // closes it with fclose. A null `opener`, the default, means std::fopen.
  // Append still asks the file system whether `fileName` exists to decide on
  // the header. For streams of the caller's making: a pipe, a memory stream,
  // one that counts or refuses its writes. Like Open, it must not overlap any
  // other call on the same log.
  using StreamOpener = std::FILE* (*)(const char* fileName,
                                      const char* modeText, void* context);
  void SetStreamOpener(StreamOpener opener, void* context = nullptr) noexcept;

  // Ends the document and releases the table and the lock. The file stays
  // open until destruction or the next Open.
  void Close() noexcept;

  // Ends the current table, if any, and opens one of `columnCount` columns
  // with empty texts. A null caption writes no caption line.
  bool BeginTable(int columnCount, const char* caption, int border,
                  int widthPercent, TableAlign align) noexcept;
  bool SetColumnText(int column, const char* text) noexcept;
  // `width` in pixels (any value) or in percent (0 to 100). The attribute is
  // written by rows drawn with a font and by spanning rows.
  bool SetColumnWidth(int column, int width, bool inPixels) noexcept;

  // The next header or data row is drawn in `color`; a spanning row uses the
  // colour too but leaves the highlight for the row after it.
  void HighlightNextRow(RgbColor color) noexcept;
  // Writes one row from the current column texts. A spanning row is one cell
  // across the table and has no line end of its own.
  bool WriteRow(const CellFont* font = nullptr,
                RowKind kind = RowKind::Data) noexcept;

  // Pushes what the log has written so far to the file, so that a reader
  // sees it and a crash cannot lose it. False on a closed log, a log without
  // a file, or when the flush fails.
  bool Flush() noexcept;
  // With auto-flush on, every complete row is flushed before WriteRow returns
  // true; a failed flush makes WriteRow return false and leaves the row
  // uncounted, as a short write does. Off by default, so rows are buffered.
  // The setting belongs to the object and holds across Close and Open.
  void SetAutoFlush(bool on) noexcept;

 private:
  bool IsOpen() const noexcept { return lock != nullptr; }
  bool HasTable() const noexcept { return columns != nullptr; }
  bool IsColumn(int column) const noexcept;
  bool OpenFile(const char* name, const char* modeText) noexcept;
  bool CreateTable(int count) noexcept;
  void ReleaseTable() noexcept;
  RgbColor RowBackground(RowKind kind) const noexcept;
  const detail::FontOpening* Opening(const CellFont* font) noexcept;
  bool WriteSpanCell(const CellFont* font, RgbColor background) noexcept;
  bool WriteCells(const CellFont* font, RowKind kind,
                  RgbColor background) noexcept;
  bool FlushRowIfAuto() noexcept { return !autoFlush || file.Flush(); }

  TextBuffer fileName;
  int columnCount = 0;
  std::unique_ptr<TableColumn[]> columns;
  RgbColor evenRowColor = 0xFFFFFF;
  RgbColor oddRowColor = 0xF0F0F0;
  RgbColor highlightColor = 0xFF0000;
  RgbColor spanRowColor = 0x80FF80;
  bool highlightPending = false;
  bool writeHeader = true;
  LogFile file;
  int rowCounter = 0;
  std::unique_ptr<LogLock> lock;
  bool autoFlush = false;
  StreamOpener streamOpener = nullptr;
  void* streamOpenerContext = nullptr;
  // The last cell font's opening tag, kept so that rows sharing a font
  // do not compose it again.
  detail::FontOpening fontOpening;
};

}  // namespace tablelog

#endif  // TABLELOG_HTML_LOG_H_
