// Numbers in rows given with the call: each written as its text, in every
// kind of row, whole from many threads.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::CellValue;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;

namespace {

// Each check writes rows through the log and, beside them, builds by hand the lines they must
// become, then compares the whole file, so a stray byte fails as surely as a wrong digit. The
// fixture supplies an open log with a left-aligned table for the tests run under both lock
// settings; the other tests open their own logs, one to compare numbers with texts and one to
// write from several threads and read the rows back line by line.
class NumbersTest : public testsupport::LogTest {
 protected:
  // A failed assertion here returns from this helper only, not from the test that called it.
  // Opening comes first because the table is written into the open document.
  void BeginTable(int columns) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(columns, nullptr, 1, 100, TableAlign::Left));
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(NumbersTest);

// The line BeginTable writes for the fixture's arguments; no caption line follows it because the
// caption passed is null.
const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n";

// A data row of plain cells, drawn in `background`.
std::string DataRow(const std::vector<std::string>& texts,
                    const std::string& background) {
  // Cells and rows have no closing tags, and one space stands before the line feed: {"after", "2"}
  // gives two TD cells and then " \n" once.
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (const std::string& text : texts) {
    row += "<TD BGCOLOR=\"" + background + "\">" + text;
  }
  return row + " \n";
}

// Rows count from zero at the start of their table, so the first is white and the second grey.
const char* Background(std::size_t row) {
  return row % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
}

// The cell is built from the type written in the case, so 0.1f enters as a float and 0.1 as a
// double.
struct NumberCase {
  CellValue number;
  const char* text;
};

// Each number in a row of its own, against the text it must read as.
std::string RowsOfNumbers(HtmlLog& log, const std::vector<NumberCase>& cases) {
  // The index of a case doubles as its row number when choosing the colour, so the log must stand
  // at the start of a fresh table.
  std::string rows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(log.WriteRow({cases[i].number})) << cases[i].text;
    rows += DataRow({cases[i].text}, Background(i));
  }
  return rows;
}

TEST_P(NumbersTest, IntegersOfEveryWidthAndSignInDecimal) {
  using std::numeric_limits;
  // The 8-bit limits must come out as numbers, not as characters, and the largest unsigned 64-bit
  // value must not turn into -1.
  const std::vector<NumberCase> cases = {
      {0, "0"},
      {42, "42"},
      {-7, "-7"},
      {numeric_limits<std::int8_t>::min(), "-128"},
      {numeric_limits<std::uint8_t>::max(), "255"},
      {numeric_limits<short>::min(), "-32768"},
      {numeric_limits<unsigned short>::max(), "65535"},
      {numeric_limits<int>::min(), "-2147483648"},
      {numeric_limits<int>::max(), "2147483647"},
      {numeric_limits<unsigned>::max(), "4294967295"},
      {numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {numeric_limits<long long>::min(), "-9223372036854775808"},
      {std::size_t(1) << 40, "1099511627776"},
  };
  BeginTable(1);
  const std::string rows = RowsOfNumbers(*log, cases);
  EXPECT_EQ(Document(), kHeader + kTable + rows + kTrailer);
}

// The shortest text that reads back as the same value: a float by its own
// digits, not by those of the double it widens to.
TEST_P(NumbersTest, FloatingPointInItsShortestForm) {
  using std::numeric_limits;
  // Fixed or exponent form is whichever is shorter: 1e15 takes 5 characters as "1e+15" but 16 in
  // full. An exponent has at least two digits, hence "1e-09", and negative zero keeps its sign.
  // Widened to double, 0.1f would read 0.10000000149011612.
  const std::vector<NumberCase> cases = {
      {3.5, "3.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-9, "1e-09"},
      {-0.0, "-0"},
      {1e15, "1e+15"},
      {123456789.0, "123456789"},
      {123456.75, "123456.75"},
      {numeric_limits<double>::max(), "1.7976931348623157e+308"},
      // The longest there is.
      {-numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {numeric_limits<double>::denorm_min(), "5e-324"},
      {numeric_limits<double>::infinity(), "inf"},
      {-numeric_limits<double>::infinity(), "-inf"},
      {numeric_limits<double>::quiet_NaN(), "nan"},
      {0.1f, "0.1"},
      {16777216.0f, "16777216"},
      {numeric_limits<float>::max(), "3.4028235e+38"},
      {-numeric_limits<float>::min(), "-1.1754944e-38"},
      {numeric_limits<float>::denorm_min(), "1e-45"},
  };
  BeginTable(1);
  const std::string rows = RowsOfNumbers(*log, cases);
  EXPECT_EQ(Document(), kHeader + kTable + rows + kTrailer);
}

// A row of numbers and texts writes what the row of their texts writes, in
// every kind of row, with a font and widths, escaped or not, where numbers
// are not aligned apart.
TEST(NumbersRows, WriteTheBytesOfTheirTexts) {
  // Fixed "0.000125" and "1.25e-04" are both 8 characters long, and on a tie the fixed form is
  // used.
  const double elapsedSeconds = 0.000125;
  const std::vector<std::string> texts = {"worker <3> & co", "42", "-7", "3.5",
                                          "0.000125"};
  const CellFont font(0x102030, 2);
  for (bool escape : {false, true}) {
    for (bool threadSafe : {false, true}) {
      SCOPED_TRACE(testing::Message() << escape << " " << threadSafe);
      testsupport::TempDir dir;
      // Indexed by the bool of the loop below: 0 holds the document written from texts, 1 the one
      // written from numbers.
      std::string documents[2];
      for (bool numbers : {false, true}) {
        const std::string path = dir.File(numbers ? "numbers" : "texts");
        HtmlLog log;
        OpenOptions options;
        options.escapeTexts = escape;
        options.threadSafe = threadSafe;
        options.alignNumbers = false;
        ASSERT_TRUE(log.Open(path.c_str(), options));
        ASSERT_TRUE(log.BeginTable(5, nullptr, 1, 100, TableAlign::Left));
        ASSERT_TRUE(log.SetColumnWidth(1, 20, false));
        for (RowKind kind : {RowKind::Data, RowKind::Header, RowKind::Span}) {
          for (const CellFont* cellFont : {(const CellFont*)nullptr, &font}) {
            RowStyle style;
            style.kind = kind;
            style.font = cellFont;
            // A span row takes a single cell, so it is written apart; texts[2] is "-7", the text
            // of the number passed.
            if (kind == RowKind::Span) {
              ASSERT_TRUE(numbers ? log.WriteRow({-7}, style)
                                  : log.WriteRow({texts[2]}, style));
              continue;
            }
            if (numbers) {
              ASSERT_TRUE(log.WriteRow(
                  {"worker <3> & co", 42, -7, 3.5f, elapsedSeconds}, style));
            } else {
              const std::vector<std::string_view> views(texts.begin(),
                                                        texts.end());
              ASSERT_TRUE(log.WriteRow(views.data(), views.size(), style));
            }
          }
        }
        ASSERT_TRUE(log.Close());
        documents[numbers] = testsupport::ReadFile(path);
      }
      // Two empty or cut-off files would also be equal, so the size is checked before the bytes.
      ASSERT_GT(documents[0].size(), 1000u);
      EXPECT_EQ(documents[1], documents[0]);
    }
  }
}

// A null const char* among the cells: the row is refused whole and leaves
// the row count as it was.
TEST_P(NumbersTest, NullTextRefusesTheRow) {
  BeginTable(2);
  const char* missing = nullptr;
  EXPECT_FALSE(log->WriteRow({1, missing}));
  EXPECT_FALSE(log->WriteRow({missing}));
  ASSERT_TRUE(log->WriteRow({"after", 2}));
  EXPECT_EQ(Document(),
            kHeader + kTable + DataRow({"after", "2"}, "#FFFFFF") + kTrailer);
}

// to_chars writes no terminating null, so the string is cut at the returned end; 32 bytes hold the
// longest double, which takes 24.
std::string ShortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Threads writing rows of numbers into one log at once: every row whole,
// exactly its call's numbers, in alternating colours in file order; some
// rows with a font and the widths, which are composed under the lock.
TEST(HtmlLogThreads, RowsOfNumbersAreIndivisible) {
  constexpr int kThreads = 8;
  constexpr int kRows = 2000;
  testsupport::TempDir dir;
  const std::string path = dir.File("numbers.htm");
  const CellFont font(0x000000, 3);
  {
    // The inner block ends the log, and with it the document, before the file is read.
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(4, nullptr, 1, 100, TableAlign::Left));
    ASSERT_TRUE(log.SetColumnWidth(3, 10, true));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing t; the log and
      // font may be references since both outlive the joins.
      threads.emplace_back([&log, &font, t] {
        for (int i = 0; i < kRows; ++i) {
          RowStyle style;
          if (i % 5 == 0) style.font = &font;
          // Counts down from the largest 64-bit value, so i = 5 gives 18446744073709551610.
          const std::uint64_t big = std::uint64_t(-1) - std::uint64_t(i);
          // Dividing by 1024 is exact in binary, so the reader can compute the same double again:
          // t = 3 and i = 512 give 3.5.
          if (!log.WriteRow({t, -i, big, t + i / 1024.0}, style)) std::abort();
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 8; ++i) std::getline(document, line);  // header, table
  // The rows of one thread must appear in the order it wrote them, so its next row number can be
  // counted rather than read.
  std::vector<int> next(kThreads, 0);
  std::size_t rows = 0;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    // The position just after the first cell's tag, found by the quote and bracket that end its
    // BGCOLOR.
    const std::size_t first = line.find("\">", line.find("BGCOLOR")) + 2;
    // Skips the FONT tag to reach the number; used only if the cell has one.
    const std::size_t start = line.find('>', first) + 1;
    const bool withFont = line.compare(first, 5, "<FONT") == 0;
    const int t = std::atoi(line.c_str() + (withFont ? start : first));
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    const int i = next[t]++;
    ASSERT_EQ(withFont, i % 5 == 0) << line;
    const std::vector<std::string> texts = {
        std::to_string(t), std::to_string(-i),
        std::to_string(std::uint64_t(-1) - std::uint64_t(i)),
        ShortestText(t + i / 1024.0)};
    std::string expected = "<TR ALIGN=\"CENTER\">";
    for (std::size_t c = 0; c < texts.size(); ++c) {
      // Widths appear only in rows with a font. A column without one leaves two spaces after TD,
      // since the space on either side of the width stays.
      const std::string width = c == 3 ? "WIDTH=\"10\"" : "";
      expected += withFont ? "<TD " + width + " BGCOLOR=\"" + Background(rows) +
                                 "\"><FONT SIZE=\"3\" COLOR=\"#000000\">" +
                                 texts[c] + "</FONT>"
                           : "<TD BGCOLOR=\"" + std::string(Background(rows)) +
                                 "\">" + texts[c];
    }
    // getline has taken the line feed, so only the space before it remains to be matched.
    ASSERT_EQ(line, expected + " ") << "row " << rows;
    ++rows;
  }
  EXPECT_EQ(rows, std::size_t(kThreads) * kRows);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRows) << t;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
}

}  // namespace
