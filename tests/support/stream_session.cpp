/*
 * Generates a fixed mix of rows whose contents depend only on the row number, so runs with the
 * same row count make the same calls. WriteStreamSession expects a log that is already open and
 * stops at the first row that fails; PlainStreamSession opens its own log, runs that session on it
 * and returns the file's bytes.
 */
#include "stream_session.h"

#include "temp_dir.h"

namespace testsupport {

using tablelog::CellFont;
using tablelog::RowKind;
using tablelog::RowStyle;

bool WriteStreamSession(tablelog::HtmlLog& log, int rows) {
  const CellFont font(0x336699, 2);
  RowStyle withFont;
  withFont.font = &font;
  RowStyle header;
  header.kind = RowKind::Header;
  if (!log.BeginTable(3, "streams", 1, 100, tablelog::TableAlign::Center)) {
    return false;
  }
  log.SetColumnWidth(0, 10, false);
  for (int i = 0; i < rows; ++i) {
    // Only cases 0 and 1 use the text: row 17 gets 17 * 37 = 629 characters, row 20 gets 740 % 700
    // = 40.
    const std::string text(std::size_t(i * 37 % 700), char('a' + i % 26));
    const std::string number = std::to_string(i);
    bool written = false;
    switch (i % 4) {
      case 0:
        log.SetColumnText(0, number.c_str());
        log.SetColumnText(1, text.c_str());
        written = log.WriteRow();
        break;
      case 1:
        written = log.WriteRow({number, text, "c"}, withFont);
        break;
      case 2:
        written = log.WriteRow(&font, RowKind::Span);
        break;
      default:
        written = log.WriteRow({number}, header);
    }
    if (!written) return false;
  }
  return log.Close();
}

std::string PlainStreamSession(const std::string& path, bool threadSafe,
                               int rows) {
  tablelog::HtmlLog log;
  if (!log.Open(path.c_str(), threadSafe, tablelog::OpenMode::Overwrite) ||
      !WriteStreamSession(log, rows)) {
    return "";
  }
  // The log is still in scope here; the file is complete because the session has already closed
  // it.
  return ReadFile(path);
}

}  // namespace testsupport
