#ifndef TABLELOG_HTML_LOG_H_
#define TABLELOG_HTML_LOG_H_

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
#include "tablelog/options.h"
#include "tablelog/rgb_color.h"

namespace tablelog {

namespace detail {
// What of a log outlives its documents: set on a closed log too, and kept
// across Close and Open. The log's own; not part of the API.
struct LogSettings {
  std::optional<RgbColor> highlight;  // HighlightNextRow's, until a row
  bool autoFlush = false;
  StreamOpener streamOpener = nullptr;
  void* streamOpenerContext = nullptr;
  // Error's cause, kept after Close until an Open succeeds.
  std::error_code error;
};
// Everything of an opened log, defined inside the library.
struct LogState;
}  // namespace detail

// Writes a log as an HTML document of captioned tables (HTML 4.01
// Transitional from the options form of Open, the first documents' HTML 3.2
// from the positional one), one table row per WriteRow call, with
// alternating row colours, a one-row highlight and full-width spanning rows.
//
// Every operation that can fail returns false, and Error says why; nothing
// throws or prints. A call refused for its arguments says
// invalid_argument, one refused for the log's state (closed, moved from, no
// file, no table) operation_not_permitted; a refusal changes nothing else,
// so the next call that passes its checks succeeds. The calls whose result
// tells whether there is a document at all are [[nodiscard]]: Open,
// OpenStream, BeginTable and Flush. The row and column calls and Close are
// not: programs write rows as they print lines, without looking at each
// result, and the attribute would turn every such call into a warning. Opened
// thread-safe, one critical section serialises every operation, and rows of
// texts from several threads that need no more than their place in the log's
// buffer take it with an atomic operation instead, so the bytes of different
// calls never mix. Open, Close and destruction must not overlap any other call
// on the same log, nor a move any call on either log.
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
  using StreamOpener = tablelog::StreamOpener;
  void SetStreamOpener(StreamOpener opener, void* context = nullptr) noexcept;

  // Ends the document, flushes it, closes the file (a stream of OpenStream
  // is only let go) and releases the table and the lock. True only when
  // every byte of the document reached the operating system and the file
  // closed without error; false on a closed log and on one without a file.
  // Not [[nodiscard]]: a program that ends its log on the way out, as
  // destruction does, may have no one left to tell. Destruction and the next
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
  // Why the last call that returned false did: the C library's error of the
  // fopen that failed an Open, or of the write, flush or close that lost
  // bytes (io_error where the library names none), not_enough_memory for an
  // allocation that failed a call, invalid_argument for a call refused for
  // its arguments, operation_not_permitted for one refused for the log's
  // state. Once the document's stream has failed, its cause stays until the
  // next Open, whatever is refused after it. Empty until then; a successful
  // Open clears it, and a call that succeeds leaves it as it is.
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
  // open; the first documents' bytes take any value but a negative count,
  // which is refused once the current table is ended.
  [[nodiscard]] bool BeginTable(int columnCount, OptionalText caption,
                                int border, int widthPercent,
                                TableAlign align) noexcept;
  // The column calls are refused for a column that is none of the table's,
  // and without a table. Not [[nodiscard]], as the rows are not.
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
  // colour too but leaves the highlight for the row after it. False, the
  // highlight left as it was, for a colour above 0xFFFFFF in a document of
  // valid markup, which cannot hold one, and in a forked child; a closed
  // log keeps any colour for the next document. Not [[nodiscard]]: it
  // returned nothing before, and every call that ignores that still
  // compiles as it did.
  bool HighlightNextRow(RgbColor color) noexcept;
  // Writes one row from the column texts that SetColumnText set. A spanning
  // row is one cell across the table and has no line end of its own. Every
  // form of WriteRow needs a table: without one it returns false and writes
  // nothing. In a document of valid markup a font or highlight colour above
  // 0xFFFFFF, and a font size off HTML's scale (1 to 7, or -1 and -2, a step
  // down from the base size), are refused; the first documents' bytes take
  // any. Not [[nodiscard]]: see the class comment.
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
  friend struct detail::LogState;

  // Error's cause as a number of <cerrno>; 0 while nothing has failed.
  int ErrorNumber() const noexcept;

  // Touched through the state, under its lock, once there is one.
  detail::LogSettings settings_;
  // Everything of an opened log; made by the first Open and kept for the
  // next ones, which need not allocate it again.
  std::unique_ptr<detail::LogState> state_;
};

}  // namespace tablelog

#endif  // TABLELOG_HTML_LOG_H_
