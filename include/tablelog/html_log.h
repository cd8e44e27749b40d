#ifndef TABLELOG_HTML_LOG_H_
#define TABLELOG_HTML_LOG_H_

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tablelog/cell_font.h"
#include "tablelog/cell_value.h"
#include "tablelog/export.h"
#include "tablelog/optional_text.h"
#include "tablelog/rgb_color.h"

namespace tablelog {

enum class OpenMode : int {
  Append = 0,     // continue an existing file, or start a new one
  Overwrite = 1,  // start a new document, truncating the file
};

enum class TableAlign : int { Left = 0, Right = 1, Center = 2 };

// Where a cell's text stands within its cell.
enum class CellAlign : int { Left = 0, Right = 1, Center = 2 };

// How a column's cells show their texts. Preformatted: in a fixed-width
// font, every space and tab kept (a tab as spaces up to the next multiple of
// eight characters of its line), each line break a line break, so that a
// stack trace or a table a tool printed reads as in a terminal. The spaces
// and tabs are kept where texts are escaped; a document of the caller's
// markup gets the font only.
enum class ColumnStyle : int { Plain = 0, Preformatted = 1 };

// A kind outside these three is written like Data.
enum class RowKind : int { Data = 0, Header = 1, Span = 2 };

// How one row of WriteRow(texts) is drawn.
struct RowStyle {
  const CellFont* font = nullptr;  // as WriteRow's font
  RowKind kind = RowKind::Data;    // as WriteRow's kind
  // This row only: drawn in this colour, leaving HighlightNextRow's pending
  // highlight for the next row.
  std::optional<RgbColor> highlight;
};

// How Open starts a document. The defaults suit any text and today's
// browsers: texts are escaped, the UTF-8 character set is declared, the page
// shows its colours and every table starts below the one before. The
// positional Open writes the bytes of the first documents instead, which
// this form writes too with declareUtf8, escapeTexts, pageColors,
// stackTables and validMarkup set to false.
struct OpenOptions {
  bool threadSafe = false;
  OpenMode mode = OpenMode::Overwrite;
  OptionalText title;  // none: "HTML Log"; copied by Open
  RgbColor backColor = 0xFFFFFF;
  RgbColor textColor = 0x000000;
  // The head declares the UTF-8 character set, so that a browser shows
  // UTF-8 texts right however the file is served. Texts stay as given.
  bool declareUtf8 = true;
  // The title, every caption and every cell text are escaped as EscapeHtml
  // does, so that no text can become markup, and each line break in them
  // (a line feed, or a carriage return and line feed) shows: as <BR> in a
  // caption or cell, as a space in the title. Each control byte but tab,
  // line feed and carriage return (the C0 controls and DEL), which no
  // document may hold, shows as its symbol of the Control Pictures block
  // (U+2400 to U+241F, U+2421), so that a terminal's colour sequence shows
  // as what it is, its ESC as U+241B. Off, texts are the caller's
  // markup and are written as given; an Append that ends a document a crash
  // cut short follows that markup as a browser does, but a <plaintext> in it
  // cannot be ended: all after it, later runs included, is text.
  bool escapeTexts = true;
  // The page background is backColor in a browser (BGCOLOR, where the
  // positional Open writes the BACKCOLOR attribute that browsers ignore).
  bool pageColors = true;
  // Every table starts below the previous one, even where both are aligned
  // left or right (which makes a table float in HTML 3.2): the separator
  // between tables, and an Append run that continues a document, clear the
  // floats.
  bool stackTables = true;
  // The document declares HTML 4.01 Transitional and holds nothing that
  // DTD refuses, so validators and strict parsers read it as browsers do:
  // the last table is ended only where one is open, and an Append run
  // continues a document that ended cleanly inside its body (the file is
  // cut back to where "</BODY>" starts) and mends one that a crash cut short
  // by cutting the file back to the end of its last whole row or line and
  // writing a note there that the run before ended without closing its
  // document. Only a document of the log's own is cut: an Append of a file
  // whose bytes start otherwise (text, data, another program's page) fails
  // with std::errc::file_exists and leaves the file as it was. With escapeTexts
  // the texts are valid too; the one thing the DTD refuses that a caller can
  // still write is a table without rows. A stream of OpenStream has no file to
  // cut: its Append continues it as it is, and a document that ended cleanly
  // stays one that another follows.
  bool validMarkup = true;
  // The backgrounds of this document's even and odd rows and of its
  // spanning rows; a highlight still draws its own colour.
  RgbColor evenRowColor = 0xFFFFFF;
  RgbColor oddRowColor = 0xF0F0F0;
  RgbColor spanRowColor = 0x80FF80;
  // As SetAutoFlush(true); false leaves the setting as it is.
  bool autoFlush = false;
  // Documents in parts of at most this many bytes each, so that a log that
  // runs for days stays readable; 0 writes one document. When the next row
  // would take the part past partBytes, its ending counted, the part is
  // ended with a link to the next one, and the next part starts with the
  // same header, links to the first part and to the previous one, the table
  // that was open and the last header row written in it; then the row is
  // written there. A part holds at least one row, and rows are never split.
  // Part 1 is the name given to Open, part k (from 2) that name with ".k"
  // before its extension: run.htm, run.2.htm. Overwrite removes the parts
  // an earlier run left; Append continues the last part that exists. Both
  // list the folder to find them: a folder that cannot be listed, or for
  // Overwrite a part that cannot be removed, fails Open with its cause, and
  // nothing is opened. A part after the first is only ever created, never
  // opened from its start: where a file has its name, the row that needed
  // it fails (file_exists) and the file stays as it is. Links between parts
  // are the file names percent-encoded as URLs.
  // OpenStream has no name to number, so this does nothing there.
  std::size_t partBytes = 0;
  // With parts, at most this many stay on disk: when part k starts, part
  // k - keepParts is removed. 0 keeps every part.
  int keepParts = 0;
  // Where the cells of a row stand, unless their column's SetColumnAlign
  // says otherwise (the positional Open: Center).
  CellAlign rowAlign = CellAlign::Center;
  // A number stands at the right of its cell, so that the digits of a
  // column line up, where its column's alignment is not set (the positional
  // Open: off).
  bool alignNumbers = true;
  // 0: off. Otherwise a row that finds the document last flushed longer
  // ago than this flushes it once it is written, so that a quiet log's rows
  // reach the file within about this time at little cost. No thread is
  // started: an idle log flushes at its next row, or at Close.
  std::chrono::milliseconds flushInterval{0};
  // 0: no cap. Otherwise a cell's text of more bytes is cut to at most this
  // many (at the start of a UTF-8 character) and followed by a note of how
  // many bytes were left out, " [12345 bytes left out]"; the log holds no
  // more of the text than that.
  std::size_t maxCellBytes = 0;
};

// Writes a log as an HTML 3.2 document of captioned tables, one table row per
// WriteRow call, with alternating row colours, a one-row highlight and
// full-width spanning rows.
//
// Every operation that can fail returns false, and Error says why; nothing
// throws or prints. Opened thread-safe, one critical section serialises
// every operation, and rows of texts from several threads that need no more
// than their place in the log's buffer take it with an atomic operation
// instead, so the bytes of different calls never mix. Open, Close and
// destruction must not overlap any other call on the same log, nor a move any
// call on either log.
class TABLELOG_API HtmlLog final {
 public:
  HtmlLog() noexcept;
  ~HtmlLog();
  HtmlLog(const HtmlLog&) = delete;
  HtmlLog& operator=(const HtmlLog&) = delete;
  // The document, its file and every setting move along; the moved-from log
  // is left as a new one: closed, with the default settings, ready to Open.
  HtmlLog(HtmlLog&& other) noexcept;
  // Ends this log's document first, as Open does.
  HtmlLog& operator=(HtmlLog&& other) noexcept;

  // Starts a document in `fileName`. The header is written unless Append
  // continues a file that holds bytes already, more than white space and a
  // byte order mark; a document there that a crash cut short is ended first,
  // so that the new tables follow it instead of landing in its last cell or
  // its title. A null `title` gives "HTML Log". False when
  // the lock, the copy of the name, the file or the header fails. An open
  // log's document is ended first, as Close does, but what that Close
  // returns is not reported: call Close first to know whether the previous
  // document reached its file.
  [[nodiscard]] bool Open(const char* fileName, bool threadSafe,
                          OpenMode openMode, OptionalText title = {},
                          RgbColor backColor = 0xFFFFFF,
                          RgbColor textColor = 0x000000) noexcept;
  // The same for a path of the platform's own kind: on Windows a wide name,
  // so that any Unicode file name can be opened.
  [[nodiscard]] bool Open(const std::filesystem::path& fileName,
                          bool threadSafe, OpenMode openMode,
                          OptionalText title = {},
                          RgbColor backColor = 0xFFFFFF,
                          RgbColor textColor = 0x000000) noexcept;

  // The same with every setting in one place. The escaping of texts and the
  // other settings belong to this document: an Append that continues an
  // existing file writes no header, and its texts follow these options.
  [[nodiscard]] bool Open(const char* fileName,
                          const OpenOptions& options) noexcept;
  [[nodiscard]] bool Open(const std::filesystem::path& fileName,
                          const OpenOptions& options) noexcept;
  // Starts a document in `stream`, which stays the caller's: stdout, stderr,
  // a pipe, a socket. The log never closes it; Close writes the trailer and
  // flushes it. Append continues a stream whose file is a regular file that
  // holds bytes (bytes still in the stream's own buffer are not seen) without
  // a header; any other stream gets one, and the mode does nothing else to
  // it. False for a null stream, changing nothing.
  [[nodiscard]] bool OpenStream(std::FILE* stream,
                                const OpenOptions& options) noexcept;

  // Where every later Open gets its stream: `opener(fileName, modeText,
  // context)` with the mode text "ab" (Append) or "wb" (Overwrite) returns a
  // stream ready for writing, or null when it cannot, which Open reports like
  // a file that cannot be opened. The log only writes: neither mode asks to
  // read, so a file the user may not read can be written and a pipe whose
  // reader leaves is broken, not kept alive. The log owns the stream it is
  // given and closes it with fclose at Close. A null `opener`, the default,
  // means std::fopen. Append still asks the file system about `fileName` to
  // decide on the header, and reads the end of that file to end a document
  // cut short. For streams of the caller's making: a pipe, a memory stream,
  // one that counts or refuses its writes. Like Open, it must not overlap
  // any other call on the same log.
  using StreamOpener = std::FILE* (*)(const char* fileName,
                                      const char* modeText, void* context);
  void SetStreamOpener(StreamOpener opener, void* context = nullptr) noexcept;

  // Ends the document, flushes it, closes the file (a stream of OpenStream
  // is only let go) and releases the table and the lock. True only when
  // every byte of the document reached the operating system and the file
  // closed without error; false on a closed log. Destruction and the next
  // Open end a document that was not closed the same way.
  //
  // In a process forked from the one that opened the log, the document is
  // the parent's: every call on it (the rows, the tables and their columns,
  // Flush, Close) writes, locks and waits for nothing and returns false with
  // Error() operation_not_permitted; HighlightNextRow and SetAutoFlush do
  // nothing, and FileName is empty. Close (and destruction) let go of the
  // stream without closing it and of the lock without freeing it; the log
  // may then Open a document of the child's own.
  bool Close() noexcept;
  // Open, and until Close: a failed Open of the file still leaves the log
  // open without a file.
  bool IsOpen() const noexcept;
  // Why the document last failed: the C library's error of the fopen that
  // failed an Open, or of the write, flush or close that lost bytes (io_error
  // where the library names none), or not_enough_memory for an allocation
  // that failed a call. Empty until then; a successful Open clears it, and a
  // call refused for its arguments or for the log's state leaves it as it is.
  // Made here, in the program's code, so that it compares equal to std::errc
  // also against a tablelog DLL, whose C++ runtime has categories of its own.
  std::error_code Error() const noexcept {
    const int number = ErrorNumber();
    if (number == 0) return std::error_code();
    return std::error_code(number, std::generic_category());
  }

  // The name the current document was opened with (of a document in parts,
  // the current part's); empty for OpenStream and before the first Open.
  // A copy, made in the caller's module: another thread's row may start the
  // next part meanwhile.
  std::string FileName() const {
    std::string name;
    std::size_t length = CopyFileName(nullptr, 0);
    do {  // again if the next part's longer name came between the calls
      name.resize(length);
      length = CopyFileName(name.data(), name.size());
    } while (length > name.size());
    name.resize(length);
    return name;
  }
  // Copies the name FileName gives into `to` if it has `room` for it (no
  // zero byte is added), and returns its length either way.
  std::size_t CopyFileName(char* to, std::size_t room) const noexcept;

  // Ends the current table, if any, and opens one of `columnCount` columns
  // with empty texts, none aligned and plain. No caption writes no caption
  // line. In a document of valid markup no columns, a width outside 0 to
  // 100 percent or a negative border is refused, leaving the current table
  // open; the first documents' bytes take any value.
  [[nodiscard]] bool BeginTable(int columnCount, OptionalText caption,
                                int border, int widthPercent,
                                TableAlign align) noexcept;
  bool SetColumnText(int column, const char* text) noexcept;
  // `text` is copied with its length; it may hold zero bytes.
  bool SetColumnText(int column, std::string_view text) noexcept;
  // `width` in pixels (any value) or in percent (0 to 100). The attribute is
  // written by rows drawn with a font and by spanning rows.
  bool SetColumnWidth(int column, int width, bool inPixels) noexcept;
  // Every cell of `column` stands so, whatever the row's and the number's
  // alignment; a spanning row takes column 0's.
  bool SetColumnAlign(int column, CellAlign align) noexcept;
  bool SetColumnStyle(int column, ColumnStyle style) noexcept;

  // The next header or data row is drawn in `color`; a spanning row uses the
  // colour too but leaves the highlight for the row after it.
  void HighlightNextRow(RgbColor color) noexcept;
  // Writes one row from the column texts that SetColumnText set. A spanning
  // row is one cell across the table and has no line end of its own. Every
  // form of WriteRow needs a table: without one it returns false and writes
  // nothing.
  bool WriteRow(const CellFont* font = nullptr,
                RowKind kind = RowKind::Data) noexcept;
  bool WriteRow(RowKind kind) noexcept { return WriteRow(nullptr, kind); }
  // Writes one row whose cells are `cells`, as one indivisible call: the
  // same bytes as SetColumnText for each column and then WriteRow, but the
  // column texts are neither read nor changed. At most the table's column
  // count of cells (a spanning row: one); missing cells are empty. A cell
  // is a text or a number, log.WriteRow({"worker", 3, 0.25}); a number is
  // written as the text CellValue describes. False, writing nothing, when
  // a cell is a null const char*. A list of nothing but a literal 0 or
  // nullptr is, to some compilers (Clang), the null font of the WriteRow
  // above: write WriteRow({CellValue(0)}) for a row of one zero.
  bool WriteRow(std::initializer_list<CellValue> cells,
                const RowStyle& style = {}) noexcept;
  // The same for `count` texts.
  bool WriteRow(const std::string_view* texts, std::size_t count,
                const RowStyle& style = {}) noexcept;
  // The same for `count` cells, a number known at run time:
  // log.WriteRow(cells.data(), cells.size()) for a std::vector<CellValue>.
  bool WriteRow(const CellValue* cells, std::size_t count,
                const RowStyle& style = {}) noexcept;

  // Pushes what the log has written so far to the file, so that a reader
  // sees it and a crash cannot lose it. False on a closed log, a log without
  // a file, or once any write or flush of the document has failed.
  [[nodiscard]] bool Flush() noexcept;
  // With auto-flush on, every complete row is flushed before WriteRow returns
  // true; a failed flush makes WriteRow return false and leaves the row
  // uncounted, as a short write does. Off by default, so rows are buffered.
  // The setting belongs to the object and holds across Close and Open.
  void SetAutoFlush(bool on) noexcept;

 private:
  // What outlives a document: set on a closed log too, and kept across
  // Close and Open.
  struct TABLELOG_LOCAL Settings {
    std::optional<RgbColor> highlight;  // HighlightNextRow's, until a row
    bool autoFlush = false;
    StreamOpener streamOpener = nullptr;
    void* streamOpenerContext = nullptr;
    // Error's cause, kept after Close until an Open succeeds.
    std::error_code error;
  };
  struct TABLELOG_LOCAL State;

  // Error's cause as a number of <cerrno>; 0 while nothing has failed.
  int ErrorNumber() const noexcept;

  // Touched through the state, under its lock, once there is one.
  Settings settings_;
  // Everything of an opened log; made by the first Open and kept for the
  // next ones, which need not allocate it again.
  std::unique_ptr<State> state_;
};

}  // namespace tablelog

#endif  // TABLELOG_HTML_LOG_H_
