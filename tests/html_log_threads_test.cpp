// A thread-safe log shared by many threads writes whole, unmixed rows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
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
