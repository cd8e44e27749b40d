// A thread-safe log under load: many writers, highlights and new tables from
// other threads, all at once. Each writer sets texts of its own before each
// of its rows and writes the row with a font that names the writer and the
// row. Setting texts and writing a row are two calls, so a row may show a
// text another writer set in between, as the log allows; what the test
// demands is that every row is whole, every cell one whole text, every row
// written exactly once and in its writer's order, in the colour it is due.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;

namespace {

constexpr int kWriters = 16;
constexpr int kRowsPerWriter = 20000;
constexpr int kHighlighters = 2;
constexpr int kMaxHighlights = 5000;
constexpr int kMaxTables = 200;
// Highlight colours are above 0xFFFFFF, so they never look like a row colour:
// highlighter h's k-th colour is kHighlightBase + h * kHighlightStride + k.
constexpr std::uint32_t kHighlightBase = 0x1000000;
constexpr std::uint32_t kHighlightStride = 0x100000;

// The text writer `writer` gives column `column` for its row `row`.
std::string Text(int writer, int row, int column) {
  return std::to_string(writer) + "." + std::to_string(row) + "." +
         std::to_string(column);
}

// Reads one row back, cell by cell; false when the line is not one whole row
// in the form the log writes.
struct Row {
  int writer = -1;
  unsigned sequence = 0;
  unsigned background = 0;
  std::string texts[2];
};

class LineReader {
 public:
  explicit LineReader(const std::string& line) : line(line) {}

  bool Expect(const char* literal) {
    const std::string text = literal;
    if (line.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  }
  // The characters up to `end`, which is consumed too.
  bool Until(const char* end, std::string& field) {
    const std::size_t stop = line.find(end, at);
    if (stop == std::string::npos) return false;
    field = line.substr(at, stop - at);
    at = stop + std::string(end).size();
    return true;
  }
  bool AtEnd() const { return at == line.size(); }

 private:
  const std::string& line;
  std::size_t at = 0;
};

bool ParseRow(const std::string& line, Row& row) {
  LineReader reader(line);
  if (!reader.Expect("<TR ALIGN=\"CENTER\">")) return false;
  for (int column = 0; column < 2; ++column) {
    std::string background, size, color;
    if (!reader.Expect("<TD  BGCOLOR=\"#") || !reader.Until("\"", background) ||
        !reader.Expect("><FONT SIZE=\"") || !reader.Until("\"", size) ||
        !reader.Expect(" COLOR=\"#") || !reader.Until("\"", color) ||
        !reader.Expect(">") || !reader.Until("</FONT>", row.texts[column])) {
      return false;
    }
    const int writer = std::atoi(size.c_str());
    const auto sequence = unsigned(std::strtoul(color.c_str(), nullptr, 16));
    const auto shade = unsigned(std::strtoul(background.c_str(), nullptr, 16));
    if (column == 0) {
      row.writer = writer;
      row.sequence = sequence;
      row.background = shade;
    } else if (writer != row.writer || sequence != row.sequence ||
               shade != row.background) {
      return false;  // the cells of two rows mixed
    }
  }
  return reader.Expect(" ") && reader.AtEnd();
}

// A cell shows a whole text some writer set for that column, or nothing
// after a new table; never a piece of one.
bool IsWholeText(const std::string& text, int column) {
  if (text.empty()) return true;
  const std::size_t first = text.find('.');
  const std::size_t second = text.find('.', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const int writer = std::atoi(text.c_str());
  const int row = std::atoi(text.c_str() + first + 1);
  return writer >= 0 && writer < kWriters && row >= 0 && row < kRowsPerWriter &&
         text == Text(writer, row, column);
}

TEST(HtmlLogStress, EveryRowWholeAndInItsColour) {
  testsupport::TempDir dir;
  const std::string path = dir.File("stress.htm");
  int tablesBegun = 1;
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, "table 0", 1, 100, TableAlign::Center));

    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
      threads.emplace_back([&log, &writersLeft, w] {
        std::string texts[2];
        for (int i = 0; i < kRowsPerWriter; ++i) {
          for (int c = 0; c < 2; ++c) {
            texts[c] = Text(w, i, c);
            log.SetColumnText(c, texts[c].c_str());
          }
          // The font carries the writer and the row, so that each row
          // tells who wrote it.
          const CellFont font(std::uint32_t(i), w);
          log.WriteRow(&font);
        }
        --writersLeft;
      });
    }
    for (int h = 0; h < kHighlighters; ++h) {
      threads.emplace_back([&log, &writersLeft, h] {
        for (int k = 0; k < kMaxHighlights && writersLeft > 0; ++k) {
          log.HighlightNextRow(kHighlightBase + h * kHighlightStride + k);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
    }
    threads.emplace_back([&log, &writersLeft, &tablesBegun] {
      for (; tablesBegun < kMaxTables && writersLeft > 0; ++tablesBegun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string caption = "table " + std::to_string(tablesBegun);
        EXPECT_TRUE(
            log.BeginTable(2, caption.c_str(), 1, 100, TableAlign::Center));
      }
    });
    for (std::thread& thread : threads) thread.join();
  }

  const std::string document = testsupport::ReadFile(path);
  ASSERT_EQ(
      document.compare(0, testsupport::kHeader.size(), testsupport::kHeader),
      0);
  const std::string tableLine =
      "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">";
  std::vector<int> nextRowOf(kWriters, 0);
  std::vector<long> nextHighlightOf(kHighlighters, 0);
  int rows = 0;
  int highlighted = 0;
  int tables = 0;
  int rowInTable = 0;
  std::size_t at = testsupport::kHeader.size();
  const std::size_t end = document.size() - testsupport::kTrailer.size();
  ASSERT_EQ(document.substr(end), testsupport::kTrailer);
  while (at < end) {
    const std::size_t lineEnd = document.find('\n', at);
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string line = document.substr(at, lineEnd - at);
    at = lineEnd + 1;
    if (line == tableLine) {
      // Every table has its caption; every one but the first follows a
      // separator.
      const std::string caption =
          "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">table " +
          std::to_string(tables) + "</FONT></CAPTION>\n";
      ASSERT_EQ(document.compare(at, caption.size(), caption), 0) << tables;
      at += caption.size();
      ++tables;
      rowInTable = 0;
      continue;
    }
    if (line == "</TABLE><br>") {
      ASSERT_EQ(document.compare(at, tableLine.size(), tableLine), 0);
      continue;
    }
    Row row;
    ASSERT_TRUE(ParseRow(line, row))
        << "line after row " << rows << ": " << line;
    ASSERT_GE(row.writer, 0);
    ASSERT_LT(row.writer, kWriters);
    ASSERT_EQ(row.sequence, unsigned(nextRowOf[row.writer]))
        << "each writer's rows appear once each, in its order";
    ++nextRowOf[row.writer];
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(IsWholeText(row.texts[c], c)) << row.texts[c];
    }
    if (row.background >= kHighlightBase) {
      // A highlight colour, used by at most one row and in the order its
      // highlighter set them.
      const unsigned offset = row.background - kHighlightBase;
      const unsigned h = offset / kHighlightStride;
      const long k = long(offset % kHighlightStride);
      ASSERT_LT(h, unsigned(kHighlighters));
      ASSERT_GE(k, nextHighlightOf[h]);
      nextHighlightOf[h] = k + 1;
      ++highlighted;
    } else {
      ASSERT_EQ(row.background, rowInTable % 2 != 0 ? 0xF0F0F0u : 0xFFFFFFu)
          << "row " << rowInTable << " of table " << tables - 1;
    }
    ++rowInTable;
    ++rows;
  }
  EXPECT_EQ(rows, kWriters * kRowsPerWriter);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(nextRowOf[w], kRowsPerWriter);
  EXPECT_EQ(tables, tablesBegun);
  EXPECT_GT(highlighted, 0);
  EXPECT_GT(tables, 1);
}

}  // namespace
