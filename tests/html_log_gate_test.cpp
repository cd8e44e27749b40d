// Rows of texts that pass the gate of a thread-safe log's own block write
// the bytes an unlocked log writes for the same calls, whatever the
// settings they meet: a pending highlight, auto-flush, the row colours.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenOptions;
using tablelog::RgbColor;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

// OpenOptions' backgrounds of even, odd and spanning rows.
struct RowColors {
  RgbColor even;
  RgbColor odd;
  RgbColor span;
};

// The document's row colours, what is set once the gate is open, and the
// backgrounds of the rows the script writes, in hexadecimal: the first
// three before the setting, the fifth a spanning row.
struct GateCase {
  const char* name;
  RowColors colors;
  std::optional<RgbColor> highlight;  // HighlightNextRow's
  bool autoFlush;
  const char* backgrounds;
};

// The words of `text`.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words),
          std::istream_iterator<std::string>()};
}

// The document's start and the first `rows` of the script's rows, drawn in
// `backgrounds`: each row's number in its second cell, the fifth a
// spanning row.
std::string Start(const std::vector<std::string>& backgrounds,
                  std::size_t rows) {
  std::string start = kHeader + kTable;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::string color = "BGCOLOR=\"#" + backgrounds[row] + "\">";
    start += "<TR ALIGN=\"CENTER\">";
    start += row == 4 ? "<TD  COLSPAN=\"2\" " + color + "s"
                      : "<TD " + color + "r<TD " + color + std::to_string(row) +
                            " \n";
  }
  return start;
}

// Writes the script's rows into `log`: one from the main thread, one from a
// second thread, which opens the gate of a thread-safe log with a block of
// its own, then the case's setting and more rows from the main thread,
// which pass that gate where the setting lets them. With auto-flush on,
// each of those rows must be in the file when WriteRow returns. Returns the
// document once closed.
std::string Written(const GateCase& c, bool threadSafe,
                    const std::string& path) {
  OpenOptions options = testsupport::FirstDocumentOptions();
  options.threadSafe = threadSafe;
  options.evenRowColor = c.colors.even;
  options.oddRowColor = c.colors.odd;
  options.spanRowColor = c.colors.span;
  HtmlLog log;
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(2, nullptr, 1, 100, TableAlign::Center)) {
    ADD_FAILURE() << "not opened";
    return "";
  }
  const auto write = [&log](int row) {
    RowStyle span;
    span.kind = RowKind::Span;
    EXPECT_TRUE(row == 4 ? log.WriteRow({"s"}, span)
                         : log.WriteRow({"r", row}));
  };
  write(0);
  std::thread second(write, 1);
  second.join();
  write(2);  // past the gate
  if (c.highlight) log.HighlightNextRow(*c.highlight);
  if (c.autoFlush) log.SetAutoFlush(true);
  const std::vector<std::string> backgrounds = Words(c.backgrounds);
  for (std::size_t row = 3; row < backgrounds.size(); ++row) {
    write(int(row));
    if (c.autoFlush) {
      EXPECT_EQ(ReadFile(path), Start(backgrounds, row + 1))
          << "row " << row << " not flushed";
    }
  }
  EXPECT_TRUE(log.Close());
  return ReadFile(path);
}

TEST(HtmlLogGate, RowsPastTheGateMeetTheSettings) {
  const RowColors plain{0xFFFFFF, 0xF0F0F0, 0x80FF80};
  const RowColors own{0x102030, 0x405060, 0x708090};
  const GateCase cases[] = {
      {"a pending highlight", plain, 0x123456, false,
       "FFFFFF F0F0F0 FFFFFF 123456 80FF80 FFFFFF F0F0F0"},
      {"auto-flush", plain, std::nullopt, true,
       "FFFFFF F0F0F0 FFFFFF F0F0F0 80FF80 FFFFFF F0F0F0"},
      {"row colours of the document's own", own, std::nullopt, false,
       "102030 405060 102030 405060 708090 102030 405060"},
  };
  for (const GateCase& c : cases) {
    for (const bool threadSafe : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (threadSafe ? ", thread-safe" : ", unlocked"));
      testsupport::TempDir dir;
      const std::vector<std::string> backgrounds = Words(c.backgrounds);
      EXPECT_EQ(Written(c, threadSafe, dir.File("gate.htm")),
                Start(backgrounds, backgrounds.size()) + kTrailer);
    }
  }
}

}  // namespace
