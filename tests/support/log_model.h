#ifndef TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_
#define TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tablelog/html_log.h"

namespace testsupport {

// The files a LogModel writes, by name, and the names it cannot open.
struct ModelFiles {
  std::map<std::string, std::string> content;
  std::vector<std::string> unopenable;
  // The files that hold texts of the caller's own markup, not escaped.
  std::set<std::string> holdingMarkup;
  // The log opens the files itself, with no stream opener, so that it puts
  // a block of its own in front of each stream.
  bool openedByLog = false;

  bool CanOpen(const std::string& name) const;
};

// How the streams the log is given buffer their bytes. The buffered ones
// have a buffer larger than any document the tests write, so that their
// bytes leave only when the log flushes (and, line-buffered, at each line
// feed), which is where a failure of the file shows.
enum class Buffering { None, Line, Full };

// The faults a LogModel plays along with.
struct ModelFaults {
  // The allocation, counted from 0 over every operation, that fails; -1 for
  // none. `allocations` counts the ones made so far.
  long failAllocation = -1;
  long allocations = 0;
  // Bytes the file still takes before it refuses every write; -1 for no
  // limit. A write that does not fit writes what does.
  long writeBudget = -1;
  // Of the streams opened from now on.
  Buffering buffering = Buffering::None;
};

// What an HtmlLog does, written down a second time, plainly, with strings:
// its results, the bytes it writes, as the log hands them to its stream and
// as the stream passes them on to the file, and the allocations it makes,
// one by one, so that a test can make the same write or allocation fail on
// both and compare. It has the interface of HtmlLog, so the same calls
// drive either.
class LogModel {
 public:
  LogModel(ModelFiles& files, ModelFaults& faults)
      : files(files), faults(faults) {}
  LogModel(const LogModel&) = delete;
  LogModel& operator=(const LogModel&) = delete;

  bool Open(const char* fileName, bool threadSafe, tablelog::OpenMode openMode,
            const char* title = nullptr,
            tablelog::RgbColor backColor = 0xFFFFFF,
            tablelog::RgbColor textColor = 0x000000);
  bool Open(const char* fileName, const tablelog::OpenOptions& options);
  bool Close();
  bool BeginTable(int columnCount, const char* caption, int border,
                  int widthPercent, tablelog::TableAlign align);
  bool SetColumnText(int column, const char* text);
  bool SetColumnText(int column, std::string_view text);
  bool SetColumnWidth(int column, int width, bool inPixels);
  bool SetColumnAlign(int column, tablelog::CellAlign align);
  bool SetColumnStyle(int column, tablelog::ColumnStyle style);
  bool HighlightNextRow(tablelog::RgbColor color);
  bool WriteRow(const tablelog::CellFont* font = nullptr,
                tablelog::RowKind kind = tablelog::RowKind::Data);
  bool WriteRow(const std::string_view* texts, std::size_t count,
                const tablelog::RowStyle& style);
  bool Flush();
  void SetAutoFlush(bool on);
  std::error_code Error() const { return error; }
  // What destroying the log does; the model then stands for a new log.
  void Destroy();

  // Allocations the model has made (or failed) so far.
  long Allocations() const { return faults.allocations; }

 private:
  struct Column {
    std::string text;
    int capacity = 0;  // of the text's array; never shrinks
    std::string width;
    std::string align;  // the ALIGN attribute with its space, or nothing
    bool preformatted = false;
    std::size_t leftOut = 0;  // of the text, by the cap on a cell
  };
  // The heap blocks of a row composer, which it keeps for later rows.
  struct Composer {
    std::size_t bytes = 0;
    std::size_t cells = 0;
  };

  // What ends the document `name` holds, if a write cut it short: what
  // closes what the cut left open, then an end tag of each open table.
  std::string EndOf(const std::string& name, const std::string& document);
  // Notes that the file holds markup of the caller's own, if `text` holds
  // some and is not escaped.
  void NoteMarkup(std::string_view text);
  bool Allocate();
  bool AssignText(std::string& text, int& capacity, std::string_view value);
  // A line composed in a buffer of `capacity` bytes that grows on demand.
  bool Compose(int& capacity, const std::string& line);
  // The escaped form of a title or caption, its line feeds written as
  // `lineBreak`, which takes memory of its own only when there is something
  // to escape.
  bool LineText(const std::string& text, const char* lineBreak,
                std::string& out);
  // Room for a row of `bytes` bytes and `cells` cells in `composer`.
  bool Reserve(Composer& composer, std::size_t bytes, std::size_t cells);
  std::string Row(const tablelog::CellFont* font, tablelog::RowKind kind,
                  unsigned background, const std::string_view* texts,
                  std::size_t count, bool withWidths) const;
  unsigned Background(tablelog::RowKind kind) const;
  // What a cell shows of `text`, `leftOut` bytes of it cut off, in
  // `column`: escaped or preformatted, with the cap's note.
  std::string CellText(std::string_view text, std::size_t leftOut,
                       const Column& column) const;
  bool Write(const std::string& bytes);
  bool WriteLine(const std::string& text);
  // Passes the stream's buffered bytes on to the file.
  bool FlushStream();
  // Writes a row composed for the log and counts it.
  bool WriteComposed(const std::string& row, bool span, bool clearsHighlight);
  void CloseStream();
  // The note that the run before ended without closing its document.
  bool WriteCrashNote();
  // Ends the document as Close does, but refuses nothing: for Open and
  // destruction.
  bool End();
  // Notes why a call that got past its checks failed; returns false.
  bool Fail();
  // Notes why a call was refused, for its arguments or the log's state,
  // unless the document's stream failed, whose cause stays; returns false.
  bool Refuse(std::errc cause);
  // Refuse for a column that is none of the table's.
  bool RefuseColumn();
  bool Failure(std::errc cause);
  bool OutOfMemory();

  ModelFiles& files;
  ModelFaults& faults;

  bool hasState = false;    // the first Open made the log's state
  bool open = false;        // the lock exists
  bool streamOpen = false;  // the file exists; `stream` names it
  std::string stream;
  Buffering buffering = Buffering::None;
  std::string buffered;  // bytes the stream holds
  bool failed = false;   // the stream lost bytes
  // The document's stream lost bytes or could not be opened: its cause
  // stays in Error, through Close, until the next Open.
  bool lost = false;
  std::error_code error;  // what Error says
  bool escape = false;
  bool stackTables = false;
  bool valid = false;  // OpenOptions::validMarkup
  std::string rowOpening = "<TR ALIGN=\"CENTER\">";
  std::size_t maxCellBytes = 0;
  unsigned evenRowColor = 0xFFFFFF;
  unsigned oddRowColor = 0xF0F0F0;
  unsigned spanRowColor = 0x80FF80;
  int fileNameCapacity = 0;
  bool hasTable = false;
  bool anyWidth = false;
  // A column's alignment or style was set (to any value) in this table, so
  // that its rows are composed under the lock.
  bool anyStyle = false;
  std::vector<Column> columns;
  int rowCounter = 0;
  bool highlightPending = false;
  unsigned highlightColor = 0xFF0000;
  bool autoFlush = false;
  Composer composer;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_
