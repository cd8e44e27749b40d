/*
 * Writes one HTML document with two tables through a single HtmlLog. Column texts are set on the
 * log first and WriteRow then emits the row, so the order of the calls decides what each row
 * shows. Each table is begun before its helper runs, with as many columns as the helper fills.
 */
#include "first_html_log.h"

#include "tablelog/html_log.h"

namespace demo {

namespace {

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::RowKind;
using tablelog::TableAlign;

// As main's return value, -1 reaches a POSIX shell as 255.
constexpr int kFailedStatus = -1;

void SetTexts(HtmlLog& log, const char* first, const char* second,
              const char* third) {
  log.SetColumnText(0, first);
  log.SetColumnText(1, second);
  log.SetColumnText(2, third);
}

void WriteFirstTable(HtmlLog& log) {
  SetTexts(log, "Heading1", "Heading2", "Heading3");
  log.WriteRow(nullptr, RowKind::Header);
  SetTexts(log, "1", "2", "3");
  log.WriteRow(nullptr, RowKind::Data);
  SetTexts(log, "3", "4", "5");
  log.WriteRow(nullptr, RowKind::Data);
  // No texts are set since the previous row, so this one depends on what the log still holds.
  log.WriteRow(nullptr, RowKind::Data);
  SetTexts(log, "First column", "Second column", "Third column");
  log.WriteRow(nullptr, RowKind::Data);
  SetTexts(log, "Error", "Critical", "Comment");
  log.WriteRow(nullptr, RowKind::Data);
  SetTexts(log, "Warning", "Info", "Comment");
  log.WriteRow(nullptr, RowKind::Data);
  log.SetColumnText(0, "Well, average");
  log.WriteRow(nullptr, RowKind::Span);
}

void WriteSecondTable(HtmlLog& log) {
  log.SetColumnText(0, "Step num");
  log.SetColumnWidth(0, 2, false);
  log.SetColumnText(1, "Command");
  log.SetColumnText(2, "Address");
  log.SetColumnText(3, "Mask/data");
  const CellFont font(0x000000, 4);
  log.WriteRow(&font, RowKind::Header);
  // Has to come after the header row is written, as it applies to the next row.
  log.HighlightNextRow(0xFF0000);
  log.SetColumnText(0, "Test Failed");
  log.WriteRow(nullptr, RowKind::Span);
}

int ReportFailure(std::FILE* messages) {
  std::fputs("Failed to create log\n", messages);
  return kFailedStatus;
}

}  // namespace

int WriteFirstHtmlLog(std::FILE* messages) {
  // Destroyed on every return path, which is why no path closes it explicitly.
  HtmlLog log;
  if (!log.Open("FirstHMLLog.htm", false, tablelog::OpenMode::Overwrite,
                nullptr, 0xFFFFFF, 0x000000)) {
    return 0;
  }
  if (!log.BeginTable(3, "First HTML log", 1, 100, TableAlign::Center)) {
    return ReportFailure(messages);
  }
  WriteFirstTable(log);
  if (!log.BeginTable(4, "Second HTML log", 1, 100, TableAlign::Center)) {
    return ReportFailure(messages);
  }
  WriteSecondTable(log);
  return 0;
}

}  // namespace demo
