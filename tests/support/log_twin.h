#ifndef TABLELOG_TESTS_SUPPORT_LOG_TWIN_H_
#define TABLELOG_TESTS_SUPPORT_LOG_TWIN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "failing_stream.h"
#include "log_model.h"
#include "tablelog/html_log.h"

namespace testsupport {

// One call on a log with its arguments held by value, or one change to the
// faults the next calls meet.
struct LogCall {
  static constexpr std::size_t kMostTexts = 16;

  enum class Op {
    Open,
    Close,
    BeginTable,
    SetColumnText,
    SetColumnWidth,
    SetColumnAlign,  // `align` as a CellAlign
    SetColumnStyle,  // `align` as a ColumnStyle
    HighlightNextRow,
    WriteRow,
    WriteTexts,  // the row of texts given with the call
    Flush,
    SetAutoFlush,
    Recreate,  // destroys the log and constructs a new one
    // From now on the streams accept `amount` more bytes (-1: any number).
    SetWriteBudget,
    // The allocation `amount` places ahead (0: the next one) fails.
    FailAllocation,
    // Streams opened from now on buffer as `amount`, a Buffering, says.
    SetBuffering,
  };

  Op op = Op::Close;
  int file = 0;  // LogTwin::kFiles names; -1 passes a null name
  bool threadSafe = false;
  int mode = 1;
  // Open with OpenOptions, and the options the positional Open lacks.
  bool withOptions = false;
  bool declareUtf8 = false;
  bool escapeTexts = false;
  bool pageColors = false;
  bool stackTables = false;
  bool validMarkup = false;
  bool autoFlush = false;
  int rowAlign = 2;  // a CellAlign
  std::size_t maxCellBytes = 0;
  // The row colours of the options; none: their defaults.
  std::optional<std::uint32_t> rowColors[3];
  std::optional<std::string> text;  // title, caption or column text
  bool byView = false;              // SetColumnText's std::string_view form
  std::vector<std::string> texts;   // WriteTexts: up to kMostTexts
  std::optional<std::uint32_t> highlight;
  bool on = false;                 // SetAutoFlush
  std::uint32_t color = 0xFFFFFF;  // back colour, highlight
  std::uint32_t textColor = 0x000000;
  int count = 0;  // column count, or the column of a column operation
  int border = 1;
  int width = 100;
  int align = 2;
  bool inPixels = false;
  std::optional<tablelog::CellFont> font;
  int kind = 0;
  long amount = 0;

  static LogCall Open(int file, bool threadSafe, tablelog::OpenMode mode,
                      std::optional<std::string> title = std::nullopt);
  static LogCall Close();
  static LogCall BeginTable(
      int columns, std::optional<std::string> caption = std::nullopt,
      int border = 1, int width = 100,
      tablelog::TableAlign align = tablelog::TableAlign::Center);
  static LogCall SetColumnText(int column, std::optional<std::string> text);
  static LogCall SetColumnWidth(int column, int width, bool inPixels);
  static LogCall SetColumnAlign(int column, tablelog::CellAlign align);
  static LogCall SetColumnStyle(int column, tablelog::ColumnStyle style);
  static LogCall HighlightNextRow(std::uint32_t color);
  static LogCall WriteRow(tablelog::RowKind kind = tablelog::RowKind::Data,
                          std::optional<tablelog::CellFont> font = {});
  static LogCall WriteTexts(std::vector<std::string> texts,
                            tablelog::RowKind kind = tablelog::RowKind::Data,
                            std::optional<tablelog::CellFont> font = {},
                            std::optional<std::uint32_t> highlight = {});
  static LogCall Flush();
  static LogCall SetAutoFlush(bool on);
  static LogCall Recreate();
  static LogCall SetWriteBudget(long bytes);
  static LogCall FailAllocation(long ahead);
  static LogCall SetBuffering(Buffering buffering);

  std::string Describe() const;
};

// Drives a real HtmlLog, writing files in a directory, and a LogModel with
// the same calls, and tells the first difference: in a result, in the
// number of allocations a call makes, or in the files at the end. Write
// budgets and buffering reach the real log through streams over files that
// refuse their writes; where those cannot be had, both are ignored on both
// sides. Allocation failures reach it through the replaced allocation
// functions.
class LogTwin {
 public:
  static constexpr int kFiles = 3;  // the last lies in a missing directory

  // Buffered streams get buffers of `streamBufferSize` bytes, which must
  // hold every document the calls write.
  explicit LogTwin(const std::string& directory,
                   std::size_t streamBufferSize = WriteBudget::kTestBufferSize);
  LogTwin(const LogTwin&) = delete;
  LogTwin& operator=(const LogTwin&) = delete;

  static bool HasWriteBudgets();

  // Empty when the log and the model agree on the call.
  std::string Apply(const LogCall& call);
  // The result of the last call the log made: 1 true, 0 false, -1 none.
  int LastResult() const { return lastResult; }
  // Bytes the streams still accept; -1 for no limit.
  long WriteBudgetLeft() const { return budget.remaining; }
  // Destroys the log and compares every file; empty when they agree.
  std::string Finish();

  // The file `index` as the log's calls name it.
  const std::string& FileName(int index) const { return names[index]; }
  // Whether an allocation failure was asked for and has happened.
  bool AllocationFailed() const { return allocation.Triggered(); }

 private:
  int CallLog(const LogCall& call);
  int CallModel(const LogCall& call);
  void UseStreams();

  std::string names[kFiles];
  ModelFiles files;
  ModelFaults faults;
  LogModel model{files, faults};
  WriteBudget budget;
  AllocationFailure allocation{-1};
  std::optional<tablelog::HtmlLog> log{std::in_place};
  int calls = 0;
  int lastResult = -1;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_LOG_TWIN_H_
