#include "log_model.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

using tablelog::CellFont;
using tablelog::OpenMode;
using tablelog::RgbColor;
using tablelog::RowKind;
using tablelog::TableAlign;

// The pieces of the document, as the log writes them.
constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";
constexpr char kSeparator[] = "</TABLE><br>";
constexpr char kRowOpening[] = "<TR ALIGN=\"CENTER\">";
constexpr char kRowEnd[] = " ";
// Every line is composed in a 300-byte buffer that grows for longer ones.
constexpr int kLineCapacity = 300;
constexpr int kColumnReservation = 100;

std::string Printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(std::size_t(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  va_end(args);
  return text;
}

const char* AlignWord(TableAlign align) {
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

}  // namespace

bool ModelFiles::CanOpen(const std::string& name) const {
  return std::find(unopenable.begin(), unopenable.end(), name) ==
         unopenable.end();
}

bool LogModel::Allocate() {
  return faults.allocations++ != faults.failAllocation;
}

bool LogModel::AssignText(std::string& text, int& capacity, const char* value) {
  const int length = int(std::strlen(value));
  if (length >= capacity) {
    text.clear();
    capacity = 0;
    if (!Allocate()) return false;
    capacity = length + 1;
  }
  text = value;
  return true;
}

bool LogModel::Compose(int& capacity, const std::string& line) {
  const int length = int(line.size());
  if (length < capacity) return true;
  if (!Allocate()) {
    capacity = kLineCapacity;
    return false;
  }
  capacity = length + 1;
  return true;
}

int LogModel::Write(const std::string& bytes) {
  std::size_t count = bytes.size();
  if (faults.writeBudget >= 0) {
    count = std::min<std::size_t>(count, std::size_t(faults.writeBudget));
    faults.writeBudget -= long(count);
  }
  files.content[stream].append(bytes, 0, count);
  return int(count);
}

bool LogModel::WriteLine(const std::string& text) {
  return Write(text) == int(text.size()) && Write("\n") == 1;
}

bool LogModel::Open(const char* fileName, bool /*threadSafe*/,
                    OpenMode openMode, const char* title, RgbColor backColor,
                    RgbColor textColor) {
  if (fileName == nullptr) return false;
  Close();
  if (!Allocate()) return false;  // the lock
  open = true;
  std::string ignoredName;
  AssignText(ignoredName, fileNameCapacity, fileName);

  const std::string name = fileName;
  bool writeHeader = true;
  if (openMode == OpenMode::Append) {
    writeHeader = files.content.count(name) == 0;
  } else if (openMode != OpenMode::Overwrite) {
    streamOpen = false;
    return false;
  }
  streamOpen = false;
  if (!files.CanOpen(name)) return false;
  streamOpen = true;
  stream = name;
  if (openMode == OpenMode::Overwrite) {
    files.content[name].clear();
  } else {
    files.content[name];
  }
  if (!writeHeader) return true;

  const std::string second = Printf(
      "<HTML>\n<HEAD>\n <TITLE>%s</TITLE>\n</HEAD>\n\n"
      "<BODY BACKCOLOR=\"#%06X\" TEXT=\"#%06X\">",
      title ? title : "HTML Log", unsigned(backColor.value),
      unsigned(textColor.value));
  int capacity = kLineCapacity;
  return Compose(capacity, second) && WriteLine(kDoctype) && WriteLine(second);
}

void LogModel::Close() {
  if (!open) return;
  rowCounter = 0;
  hasTable = false;
  columns.clear();
  if (streamOpen) WriteLine(kTrailer);
  open = false;
}

void LogModel::Destroy() {
  Close();
  streamOpen = false;
  fileNameCapacity = 0;
  highlightPending = false;  // as a newly constructed log has it
  highlightColor = 0xFF0000;
}

bool LogModel::BeginTable(int columnCount, const char* caption, int border,
                          int widthPercent, TableAlign align) {
  if (!open) return false;
  const char* alignWord = AlignWord(align);
  if (alignWord == nullptr) return false;
  rowCounter = 0;
  if (!streamOpen) return false;
  if (hasTable) {
    hasTable = false;
    columns.clear();
    if (!WriteLine(kSeparator)) return false;
  }
  if (columnCount < 0 || !Allocate()) return false;
  hasTable = true;
  columns.assign(std::size_t(columnCount), Column());
  for (Column& column : columns) {
    if (Allocate()) column.capacity = kColumnReservation;
  }

  int capacity = kLineCapacity;
  const std::string opening =
      Printf("<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">",
             widthPercent, border, alignWord);
  if (!Compose(capacity, opening) || !WriteLine(opening)) return false;
  if (caption == nullptr) return true;
  const std::string line = Printf(
      "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>", caption);
  return Compose(capacity, line) && WriteLine(line);
}

bool LogModel::SetColumnText(int column, const char* text) {
  if (!open || text == nullptr) return false;
  if (column < 0 || column >= int(columns.size())) return false;
  Column& target = columns[std::size_t(column)];
  return AssignText(target.text, target.capacity, text);
}

bool LogModel::SetColumnWidth(int column, int width, bool inPixels) {
  if (!open) return false;
  if (column < 0 || column >= int(columns.size())) return false;
  if (!inPixels && (width < 0 || width > 100)) return false;
  columns[std::size_t(column)].width =
      Printf(inPixels ? "WIDTH=\"%d\"" : "WIDTH=\"%d%%\"", width);
  return true;
}

void LogModel::HighlightNextRow(RgbColor color) {
  highlightColor = color.value;
  highlightPending = true;
}

bool LogModel::WriteRow(const CellFont* font, RowKind kind) {
  if (!open || !streamOpen) return false;
  if (kind == RowKind::Span && columns.empty()) return false;
  if (Write(kRowOpening) != int(std::strlen(kRowOpening))) return false;

  unsigned background = rowCounter % 2 != 0 ? 0xF0F0F0 : 0xFFFFFF;
  if (kind == RowKind::Span) background = 0x80FF80;
  if (highlightPending) background = highlightColor;

  if (kind == RowKind::Span) {
    const Column& column = columns[0];
    const int count = int(columns.size());
    const std::string cell =
        font ? Printf(
                   "<TD %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">"
                   "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>",
                   column.width.c_str(), count, background, font->size,
                   unsigned(font->color.value), column.text.c_str())
             : Printf("<TD %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s",
                      column.width.c_str(), count, background,
                      column.text.c_str());
    int capacity = kLineCapacity;
    return Compose(capacity, cell) && Write(cell) == int(cell.size());
  }
  if (!WriteCells(font, kind, background) || !WriteLine(kRowEnd)) {
    return false;
  }
  highlightPending = false;
  rowCounter = rowCounter == INT_MAX ? 0 : rowCounter + 1;
  return true;
}

bool LogModel::WriteCells(const CellFont* font, RowKind kind,
                          unsigned background) {
  const char* tag = kind == RowKind::Header ? "TH" : "TD";
  int capacity = kLineCapacity;
  for (const Column& column : columns) {
    const std::string cell =
        font ? Printf(
                   "<%s %s BGCOLOR=\"#%06X\">"
                   "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>",
                   tag, column.width.c_str(), background, font->size,
                   unsigned(font->color.value), column.text.c_str())
             : Printf("<%s BGCOLOR=\"#%06X\">%s", tag, background,
                      column.text.c_str());
    if (!Compose(capacity, cell) || Write(cell) != int(cell.size())) {
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
