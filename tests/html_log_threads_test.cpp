// A thread-safe log shared by many threads writes whole, unmixed rows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;

namespace {

constexpr int kThreads = 8;
constexpr int kRowsPerThread = 4000;

// Each thread writes with a font of its own, so a row holds the thread's
// number in every cell; a mixed row would show two numbers or a broken cell.
std::string ExpectedRow(int thread, const char* background) {
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (const char* text : {"alpha", "beta", "gamma"}) {
    row += std::string("<TD  BGCOLOR=\"") + background + "\"><FONT SIZE=\"" +
           std::to_string(thread) + "\" COLOR=\"#000000\">" + text + "</FONT>";
  }
  return row + " ";
}

int ThreadOf(const std::string& line) {
  const std::string marker = "<FONT SIZE=\"";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return -1;
  return std::atoi(line.c_str() + at + marker.size());
}

TEST(HtmlLogThreads, SharedLogWritesWholeRowsInAlternatingColours) {
  testsupport::TempDir dir;
  const std::string path = dir.File("threads.htm");
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(3, "threads", 1, 100, TableAlign::Center));
    log.SetColumnText(0, "alpha");
    log.SetColumnText(1, "beta");
    log.SetColumnText(2, "gamma");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        const CellFont font(0x000000, t);
        for (int i = 0; i < kRowsPerThread; ++i) log.WriteRow(&font);
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 9; ++i) std::getline(document, line);  // header, table
  std::map<int, int> rowsOf;
  int rows = 0;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    const char* background = rows % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
    const int thread = ThreadOf(line);
    ASSERT_EQ(line, ExpectedRow(thread, background)) << "row " << rows;
    ++rowsOf[thread];
    ++rows;
  }
  EXPECT_EQ(rows, kThreads * kRowsPerThread);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(rowsOf[t], kRowsPerThread) << t;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
}

// What one call of a thread writes: texts that name the thread and the row,
// some rows with a font, some as headers, some with a highlight of their own
// (now and then one of more than six digits).
struct ThreadRow {
  int thread;
  int row;

  bool Header() const { return row % 13 == 0; }
  bool WithFont() const { return row % 5 == 0; }
  std::optional<std::uint32_t> Highlight() const {
    if (row % 11 == 0) return 0x1000000 + std::uint32_t(thread);
    if (row % 7 == 0) return 0x100000 * std::uint32_t(thread + 1) + 0x77;
    return std::nullopt;
  }
  std::vector<std::string> Texts() const {
    const std::string t = "t" + std::to_string(thread);
    const std::string r = "r" + std::to_string(row);
    return {t, r, t + r};
  }
  std::string Line(const std::string& background) const {
    const char* tag = Header() ? "<TH " : "<TD ";
    std::string line = "<TR ALIGN=\"CENTER\">";
    for (const std::string& text : Texts()) {
      line += tag;
      if (WithFont()) line += " ";
      line += "BGCOLOR=\"" + background + "\">";
      line += WithFont() ? "<FONT SIZE=\"" + std::to_string(thread) +
                               "\" COLOR=\"#000000\">" + text + "</FONT>"
                         : text;
    }
    return line + " ";
  }
};

// Reads the thread and row from a line's first cell, "...>tT" and "...>rR".
bool Parse(const std::string& line, ThreadRow& row) {
  const std::size_t t = line.find(">t");
  const std::size_t r = line.find(">r");
  if (t == std::string::npos || r == std::string::npos) return false;
  row.thread = std::atoi(line.c_str() + t + 2);
  row.row = std::atoi(line.c_str() + r + 2);
  return true;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", unsigned(value));
  return text;
}

// Many threads write rows of their own texts into one log at once: every
// row holds one call's texts and style, no row is lost or doubled, each
// thread's rows come in its own order, highlights land exactly on the rows
// that asked for them and the colours of the others alternate in file
// order.
TEST(HtmlLogThreads, RowsOfTextsAreIndivisible) {
  constexpr int kRows = 3000;
  testsupport::TempDir dir;
  const std::string path = dir.File("texts.htm");
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(3, nullptr, 1, 100, TableAlign::Center));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        const CellFont font(0x000000, t);
        for (int i = 0; i < kRows; ++i) {
          const ThreadRow row{t, i};
          const std::vector<std::string> texts = row.Texts();
          const std::string_view views[] = {texts[0], texts[1], texts[2]};
          tablelog::RowStyle style;
          if (row.WithFont()) style.font = &font;
          if (row.Header()) style.kind = RowKind::Header;
          if (row.Highlight()) style.highlight = *row.Highlight();
          if (!log.WriteRow(views, 3, style)) std::abort();
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 8; ++i) std::getline(document, line);  // header, table
  std::vector<int> next(kThreads, 0);
  int rows = 0;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    ThreadRow row{};
    ASSERT_TRUE(Parse(line, row)) << line;
    ASSERT_TRUE(row.thread >= 0 && row.thread < kThreads) << line;
    ASSERT_EQ(row.row, next[row.thread]) << "thread " << row.thread;
    ++next[row.thread];
    const std::string background = row.Highlight() ? Hex(*row.Highlight())
                                   : rows % 2 == 0 ? "#FFFFFF"
                                                   : "#F0F0F0";
    ASSERT_EQ(line, row.Line(background)) << "row " << rows;
    ++rows;
  }
  EXPECT_EQ(rows, kThreads * kRows);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRows) << t;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
}

// The log writes its rows without taking the stream's lock for every piece,
// but holds it for the whole row: a thread that flushes every stream of the
// process meanwhile must neither lose nor repeat any byte.
TEST(HtmlLogThreads, RowsStayWholeWhileAnotherThreadFlushesEveryStream) {
  constexpr int kRows = 20000;
  testsupport::TempDir dir;
  const std::string path = dir.File("flushed.htm");
  std::string expected = testsupport::kHeader +
                         "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                         "ALIGN=\"CENTER\">\n";
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), false, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
    log.SetColumnText(0, "alpha");
    log.SetColumnText(1, "beta");
    std::atomic<bool> writing{true};
    std::thread flusher([&writing] {
      while (writing) std::fflush(nullptr);
    });
    for (int i = 0; i < kRows; ++i) {
      log.WriteRow();
      const char* background = i % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
      expected += std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"") +
                  background + "\">alpha<TD BGCOLOR=\"" + background +
                  "\">beta \n";
    }
    writing = false;
    flusher.join();
  }
  expected += testsupport::kTrailer;
  EXPECT_TRUE(testsupport::ReadFile(path) == expected)
      << "the document differs from its rows";
}

}  // namespace
