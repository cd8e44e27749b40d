#ifndef TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_
#define TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_

#include <map>
#include <string>
#include <vector>

#include "tablelog/html_log.h"

namespace testsupport {

// The files a LogModel writes, by name, and the names it cannot open.
struct ModelFiles {
  std::map<std::string, std::string> content;
  std::vector<std::string> unopenable;

  bool CanOpen(const std::string& name) const;
};

// The faults a LogModel plays along with.
struct ModelFaults {
  // The allocation, counted from 0 over every operation, that fails; -1 for
  // none. `allocations` counts the ones made so far.
  long failAllocation = -1;
  long allocations = 0;
  // Bytes the stream still accepts before it refuses every write; -1 for no
  // limit. A write that does not fit writes what does.
  long writeBudget = -1;
};

// What an HtmlLog does, written down a second time, plainly, with strings:
// its results, the bytes it writes, piece by piece as the log hands them to
// its stream, and the allocations it makes, one by one, so that a test can
// make the same write or allocation fail on both and compare. It has the
// interface of HtmlLog, so the same calls drive either.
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
  void Close();
  bool BeginTable(int columnCount, const char* caption, int border,
                  int widthPercent, tablelog::TableAlign align);
  bool SetColumnText(int column, const char* text);
  bool SetColumnWidth(int column, int width, bool inPixels);
  void HighlightNextRow(tablelog::RgbColor color);
  bool WriteRow(const tablelog::CellFont* font = nullptr,
                tablelog::RowKind kind = tablelog::RowKind::Data);
  // What destroying the log does; the model then stands for a new log.
  void Destroy();

  // Allocations the model has made (or failed) so far.
  long Allocations() const { return faults.allocations; }

 private:
  struct Column {
    std::string text;
    int capacity = 0;  // of the text's array; never shrinks
    std::string width;
  };

  bool Allocate();
  bool AssignText(std::string& text, int& capacity, const char* value);
  // A line composed in a buffer of `capacity` bytes that grows on demand.
  bool Compose(int& capacity, const std::string& line);
  int Write(const std::string& bytes);
  bool WriteLine(const std::string& text);
  bool WriteCells(const tablelog::CellFont* font, tablelog::RowKind kind,
                  unsigned background);

  ModelFiles& files;
  ModelFaults& faults;

  bool open = false;        // the lock exists
  bool streamOpen = false;  // the file exists; `stream` names it
  std::string stream;
  int fileNameCapacity = 0;
  bool hasTable = false;
  std::vector<Column> columns;
  int rowCounter = 0;
  bool highlightPending = false;
  unsigned highlightColor = 0xFF0000;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_LOG_MODEL_H_
