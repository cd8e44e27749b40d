// Rows of texts from several threads land as one thread's rows would: the
// threads' document, read back for the order its rows took, is byte for
// byte the document an unlocked log writes when it is given the same rows
// in that order. Each case is a table or a document whose rows take
// another way through a shared log: plain rows past the gate, rows whose
// cells open with their columns' heads, rows that must take the lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log_parts.h"
#include "support/log_test.h"

using tablelog::CellAlign;
using tablelog::CellFont;
using tablelog::ColumnStyle;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowStyle;
using tablelog::TableAlign;

namespace {

constexpr int kThreads = 4;
constexpr int kRowsEach = 400;
constexpr tablelog::RgbColor kHighlight = 0xFF8000;

// What a case changes of a log that writes rows of three texts.
struct Case {
  const char* name;
  std::function<void(OpenOptions&)> options;  // none: the defaults
  // After BeginTable, on both logs; none: nothing.
  std::function<bool(HtmlLog&)> table;
  const CellFont* font = nullptr;
  // Every this many rows a thread highlights the next row; 0: never.
  int highlightEvery = 0;
};

const CellFont kFont(0x000080, 2);

const Case kCases[] = {
    {"plain rows", nullptr, nullptr, nullptr, 0},
    {"a right-aligned column", nullptr,
     [](HtmlLog& log) { return log.SetColumnAlign(1, CellAlign::Right); },
     nullptr, 0},
    {"a preformatted column", nullptr,
     [](HtmlLog& log) {
       return log.SetColumnStyle(2, ColumnStyle::Preformatted);
     },
     nullptr, 0},
    {"auto-flush", [](OpenOptions& o) { o.autoFlush = true; }, nullptr, nullptr,
     0},
    {"highlights pending now and then", nullptr, nullptr, nullptr, 25},
    {"a cap on each cell", [](OpenOptions& o) { o.maxCellBytes = 9; }, nullptr,
     nullptr, 0},
    {"a font, in a table of widths", nullptr,
     [](HtmlLog& log) {
       return log.SetColumnWidth(0, 20, false) &&
              log.SetColumnWidth(2, 120, true);
     },
     &kFont, 0},
    {"parts of 4 KiB", [](OpenOptions& o) { o.partBytes = 4096; }, nullptr,
     nullptr, 0},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The texts of thread `thread`'s row `row`: the first names the row, within
// any cap of the cases.
std::vector<std::string> Texts(int thread, int row) {
  const std::string id =
      "w" + std::to_string(thread) + "." + std::to_string(row);
  return {id, "of thread " + std::to_string(thread) + " & <more>",
          "  indented\ttext"};
}

bool Open(HtmlLog& log, const std::string& path, const Case& c,
          bool threadSafe) {
  OpenOptions options;
  options.threadSafe = threadSafe;
  options.mode = OpenMode::Overwrite;
  if (c.options) c.options(options);
  return log.Open(path.c_str(), options) &&
         log.BeginTable(3, "rows", 1, 100, TableAlign::Left) &&
         (!c.table || c.table(log));
}

bool WriteRow(HtmlLog& log, const Case& c, int thread, int row,
              bool highlighted) {
  const std::vector<std::string> texts = Texts(thread, row);
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  if (highlighted) log.HighlightNextRow(kHighlight);
  RowStyle style;
  style.font = c.font;
  return log.WriteRow(views.data(), views.size(), style);
}

// The document's bytes, its parts one after the other.
std::string Document(const std::filesystem::path& dir) {
  std::string bytes;
  for (const std::string& part : testsupport::ReadParts(dir, "rows")) {
    bytes += part;
  }
  return bytes;
}

// A row as the threads' document holds it, in file order: its writer and
// number, and whether it shows the highlight.
struct Written {
  int thread;
  int row;
  bool highlighted;
};

std::vector<Written> RowsInOrder(const std::string& document) {
  static const std::regex kRow(
      "<TR[^>]*><TD[^>]*BGCOLOR=\"#([0-9A-F]{6})\"[^>]*>(?:<[^>]*>)*w(\\d+)\\.("
      "\\d+)");
  std::vector<Written> rows;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), kRow);
       it != std::sregex_iterator(); ++it) {
    rows.push_back(
        {std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[1] == "FF8000"});
  }
  return rows;
}

class SharedRows : public ::testing::TestWithParam<Case> {};
INSTANTIATE_TEST_SUITE_P(HtmlLogThreads, SharedRows,
                         ::testing::ValuesIn(kCases));

TEST_P(SharedRows, LandAsTheSameRowsOfOneThreadWould) {
  const Case& c = GetParam();
  testsupport::TempDir shared;
  testsupport::TempDir alone;
  {
    HtmlLog log;
    ASSERT_TRUE(Open(log, shared.File("rows.htm"), c, true));
    std::vector<std::thread> threads;
    std::vector<int> failed(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRowsEach; ++i) {
          const bool highlight =
              c.highlightEvery != 0 && i % c.highlightEvery == 0;
          if (!WriteRow(log, c, t, i, highlight)) ++failed[std::size_t(t)];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(log.Close());
    for (int f : failed) ASSERT_EQ(f, 0);
  }
  const std::string threads = Document(shared.Path());
  const std::vector<Written> order = RowsInOrder(threads);
  ASSERT_EQ(order.size(), std::size_t(kThreads * kRowsEach))
      << "every row once";
  {
    HtmlLog log;
    ASSERT_TRUE(Open(log, alone.File("rows.htm"), c, false));
    for (const Written& row : order) {
      ASSERT_TRUE(WriteRow(log, c, row.thread, row.row, row.highlighted));
    }
    ASSERT_TRUE(log.Close());
  }
  EXPECT_EQ(testsupport::ReadParts(shared.Path(), "rows"),
            testsupport::ReadParts(alone.Path(), "rows"));
}

}  // namespace
