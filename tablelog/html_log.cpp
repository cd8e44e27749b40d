/*
 * Turns calls on a log into HTML text, composing each line or cell in a local formatter and
 * passing it to the stream held by `file`. The `lock` pointer doubles as the open flag: Open
 * creates it, Close frees it, and in between most methods hold it through a LockGuard. BeginTable
 * must succeed before column calls can, since they need the array it allocates. WriteRow then
 * combines the stored column texts with a colour taken from the row count and a pending highlight.
 */
#include "tablelog/html_log.h"

#include <climits>
#include <cstdio>
#include <new>

#include "tablelog/detail/cell_formatter.h"
#include "tablelog/detail/critical_section_lock.h"
#include "tablelog/detail/line_buffer.h"

namespace tablelog {

namespace {

constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
constexpr char kHeadAndBody[] =
    "<HTML>\n<HEAD>\n <TITLE>%s</TITLE>\n</HEAD>\n\n"
    "<BODY BACKCOLOR=\"#%06X\" TEXT=\"#%06X\">";
constexpr char kDefaultTitle[] = "HTML Log";
// Starts with a line feed because a spanning row leaves its line unfinished; after any other row
// this gives an empty line.
constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";

constexpr char kTableSeparator[] = "</TABLE><br>";
constexpr char kTableOpening[] =
    "<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">";
constexpr char kCaption[] =
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>";
constexpr char kPixelWidth[] = "WIDTH=\"%d\"";
constexpr char kPercentWidth[] = "WIDTH=\"%d%%\"";

constexpr char kRowOpening[] = "<TR ALIGN=\"CENTER\">";
constexpr char kRowEnd[] = " ";

// Null for a value outside the enumeration, which BeginTable refuses before it touches the current
// table.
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

// Even an unsynchronised log gets a lock object, as a null `lock` means closed. Null here means
// the allocation failed.
std::unique_ptr<LogLock> CreateLock(bool threadSafe) noexcept {
  if (threadSafe) {
    return std::unique_ptr<LogLock>(new (std::nothrow) CriticalSectionLock);
  }
  return std::unique_ptr<LogLock>(new (std::nothrow) NullLock);
}

// Rows are counted only for their colour, so after INT_MAX rows the count
// wraps around instead of overflowing; odd is still followed by even.
int NextRowNumber(int row) noexcept { return row == INT_MAX ? 0 : row + 1; }

}  // namespace

HtmlLog::HtmlLog() noexcept = default;

HtmlLog::~HtmlLog() {
  // Must precede file.Close, because it still writes the end tags to the stream.
  Close();
  file.Close();
  fileName.Release();
}

bool HtmlLog::Open(const char* fileName, bool threadSafe, OpenMode openMode,
                   const char* title, RgbColor backColor,
                   RgbColor textColor) noexcept {
  if (fileName == nullptr) return false;
  Close();
  lock = CreateLock(threadSafe);
  if (!lock) return false;
  LockGuard guard(lock.get());

  this->fileName.Assign(fileName);  // kept for reference only
  const char* modeText = nullptr;
  switch (openMode) {
    case OpenMode::Append:
      modeText = "ab";
      // Has to be asked before the file is opened: mode "ab" creates a missing file, so a later
      // check would find one every time and a new document would get no header.
      writeHeader = !LogFile::Exists(fileName);
      break;
    case OpenMode::Overwrite:
      modeText = "w+b";
      writeHeader = true;
      break;
  }
  if (modeText == nullptr) {
    file.Close();  // as if the file could not be opened
    return false;
  }
  // From here on a failure leaves the lock in place: the log counts as open, but without a stream
  // BeginTable and WriteRow return false.
  if (!OpenFile(fileName, modeText)) return false;
  if (!writeHeader) return true;

  detail::LineBuffer line;
  // The head is composed before the doctype is written, so a title that cannot be formatted leaves
  // no partial header. Colours are padded to six hex digits: 0xFF gives #0000FF.
  return line.Format(kHeadAndBody, title ? title : kDefaultTitle,
                     unsigned(backColor.value), unsigned(textColor.value)) &&
         file.WriteLine(kDoctype) && file.WriteLine(line.Data(), line.Length());
}

void HtmlLog::SetStreamOpener(StreamOpener opener, void* context) noexcept {
  streamOpener = opener;
  streamOpenerContext = context;
}

bool HtmlLog::OpenFile(const char* name, const char* modeText) noexcept {
  if (streamOpener == nullptr) return file.Open(name, modeText);
  file.Close();  // before the opener, which may open the same file again
  return file.Adopt(streamOpener(name, modeText, streamOpenerContext));
}

void HtmlLog::Close() noexcept {
  // Keeps a second Close, such as the destructor's, from writing the trailer again.
  if (!IsOpen()) return;
  {
    LockGuard guard(lock.get());
    rowCounter = 0;
    ReleaseTable();
    if (file.IsOpen()) file.WriteLine(kTrailer);
  }  // the guard is gone before the lock it holds is freed
  lock.reset();
}

bool HtmlLog::BeginTable(int columnCount, const char* caption, int border,
                         int widthPercent, TableAlign align) noexcept {
  if (!IsOpen()) return false;
  const char* alignWord = AlignWord(align);
  if (alignWord == nullptr) return false;
  LockGuard guard(lock.get());
  rowCounter = 0;
  if (!file.IsOpen()) return false;
  if (HasTable()) {
    // Done before the separator is written, so that if a later step fails the old table is already
    // gone and the next BeginTable does not end it twice.
    ReleaseTable();
    if (!file.WriteLine(kTableSeparator)) return false;
  }
  // Comes before the opening tag, so a negative count or failed allocation leaves no table tag
  // without columns behind it.
  if (!CreateTable(columnCount)) return false;

  detail::LineBuffer line;
  if (!line.Format(kTableOpening, widthPercent, border, alignWord) ||
      !file.WriteLine(line.Data(), line.Length())) {
    return false;
  }
  // A caption that fails gives false, yet the table stays current and can take rows.
  return caption == nullptr || (line.Format(kCaption, caption) &&
                                file.WriteLine(line.Data(), line.Length()));
}

bool HtmlLog::SetColumnText(int column, const char* text) noexcept {
  if (!IsOpen() || text == nullptr) return false;
  LockGuard guard(lock.get());
  return IsColumn(column) && columns[column].text.Assign(text);
}

bool HtmlLog::SetColumnWidth(int column, int width, bool inPixels) noexcept {
  if (!IsOpen()) return false;
  LockGuard guard(lock.get());
  if (!IsColumn(column)) return false;
  if (!inPixels && (width < 0 || width > 100)) return false;
  char* attribute = columns[column].widthAttribute;
  // A width of 25 is stored as WIDTH="25%" in percent or WIDTH="25" in pixels, ready to be copied
  // into each cell.
  std::snprintf(attribute, TableColumn::kWidthAttributeSize,
                inPixels ? kPixelWidth : kPercentWidth, width);
  return true;
}

// Also works on a closed log, where the guard gets a null lock; the highlight then waits for the
// first row after Open. A second call before that row replaces the colour.
void HtmlLog::HighlightNextRow(RgbColor color) noexcept {
  LockGuard guard(lock.get());
  highlightColor = color;
  highlightPending = true;
}

bool HtmlLog::WriteRow(const CellFont* font, RowKind kind) noexcept {
  if (!IsOpen()) return false;
  LockGuard guard(lock.get());
  if (!file.IsOpen()) return false;
  // A spanning row reads column 0, which does not exist in a table of no columns or when there is
  // no table.
  if (kind == RowKind::Span && columnCount == 0) return false;
  LogFile::Batch batch(file);  // one stream lock for the whole row

  const int openingLength = int(sizeof kRowOpening) - 1;
  if (file.Write(kRowOpening, openingLength) != openingLength) return false;
  const RgbColor background = RowBackground(kind);
  if (kind == RowKind::Span) {
    // Returns before the count and the highlight change, so striping carries on across the span:
    // with row 0 white, the next data row is still row 1 and gets #F0F0F0.
    return WriteSpanCell(font, background) && FlushRowIfAuto();
  }

  if (!WriteCells(font, kind, background) ||
      !file.WriteLine(kRowEnd, int(sizeof kRowEnd) - 1)) {
    return false;
  }
  if (!FlushRowIfAuto()) return false;
  // Reached only once the whole row has succeeded, so a retry after a failure is drawn in the same
  // colour.
  highlightPending = false;
  rowCounter = NextRowNumber(rowCounter);
  return true;
}

bool HtmlLog::Flush() noexcept {
  if (!IsOpen()) return false;
  LockGuard guard(lock.get());
  return file.Flush();
}

void HtmlLog::SetAutoFlush(bool on) noexcept {
  LockGuard guard(lock.get());
  autoFlush = on;
}

bool HtmlLog::IsColumn(int column) const noexcept {
  return HasTable() && column >= 0 && column < columnCount;
}

bool HtmlLog::CreateTable(int count) noexcept {
  if (count < 0) return false;
  // A count of 0 still yields a non-null array, so a table without columns counts as a table.
  columns.reset(new (std::nothrow) TableColumn[std::size_t(count)]);
  if (!columns) return false;
  columnCount = count;
  return true;
}

void HtmlLog::ReleaseTable() noexcept {
  columns.reset();
  columnCount = 0;
}

RgbColor HtmlLog::RowBackground(RowKind kind) const noexcept {
  // The highlight wins over every kind. Header rows are striped and counted like data: a header as
  // row 0 is white and the first data row below it is #F0F0F0.
  if (highlightPending) return highlightColor;
  if (kind == RowKind::Span) return spanRowColor;
  return rowCounter % 2 != 0 ? oddRowColor : evenRowColor;
}

const detail::FontOpening* HtmlLog::Opening(const CellFont* font) noexcept {
  return font ? &fontOpening.For(*font) : nullptr;
}

bool HtmlLog::WriteSpanCell(const CellFont* font,
                            RgbColor background) noexcept {
  TableColumn& column = columns[0];
  detail::CellFormatter cell(false, background, Opening(font));
  return cell.Format(column.widthAttribute, columnCount, column.text.CStr(),
                     column.text.Length()) &&
         file.Write(cell.Data(), cell.Length()) == cell.Length();
}

bool HtmlLog::WriteCells(const CellFont* font, RowKind kind,
                         RgbColor background) noexcept {
  // One formatter serves the whole row, as header state, background and font are the same for all
  // its cells; each cell must be written before the next Format call.
  detail::CellFormatter cell(kind == RowKind::Header, background,
                             Opening(font));
  for (int i = 0; i < columnCount; ++i) {
    TableColumn& column = columns[i];
    // Only cells drawn with a font show the width attribute.
    const char* width = font ? column.widthAttribute : nullptr;
    // Stops at the first failure; cells already written stay in the stream.
    if (!cell.Format(width, 0, column.text.CStr(), column.text.Length()) ||
        file.Write(cell.Data(), cell.Length()) != cell.Length()) {
      return false;
    }
  }
  return true;
}

}  // namespace tablelog
