// Rows of texts given with the call: the bytes of the column texts' rows,
// the rules for how many texts a row takes, and the column texts left alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::CellValue;
using tablelog::HtmlLog;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;

namespace {

using namespace std::string_literals;

class TextsTest : public testsupport::LogTest {
 protected:
  void BeginTable(int columns) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(columns, nullptr, 1, 100, TableAlign::Center));
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(TextsTest);

const std::string kTable3 =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";

// The two ways of writing a row, one after the other over the same rows:
// the column texts set one by one, or the texts given with the call. Every
// kind, with and without a font, widths and a pending highlight.
std::string Document(bool withTexts, bool threadSafe, bool widths) {
  testsupport::TempDir dir;
  const std::string path = dir.File("rows.htm");
  const CellFont font(0x102030, 4);
  const std::vector<std::string> texts = {"one", "two & <b>", ""};
  {
    HtmlLog log;
    if (!log.Open(path.c_str(), threadSafe, tablelog::OpenMode::Overwrite) ||
        !log.BeginTable(3, "rows", 1, 100, TableAlign::Center)) {
      return "not opened";
    }
    if (widths) {
      log.SetColumnWidth(0, 25, false);
      log.SetColumnWidth(2, 300, true);
    }
    for (RowKind kind :
         {RowKind::Data, RowKind::Header, RowKind::Span, RowKind(3)}) {
      for (const CellFont* cellFont : {(const CellFont*)nullptr, &font}) {
        for (bool highlighted : {false, true}) {
          if (highlighted) log.HighlightNextRow(0xABCDEF);
          const std::size_t count = kind == RowKind::Span ? 1 : texts.size();
          bool written = false;
          if (withTexts) {
            const std::vector<std::string_view> views(texts.begin(),
                                                      texts.begin() + count);
            RowStyle style;
            style.font = cellFont;
            style.kind = kind;
            written = log.WriteRow(views.data(), views.size(), style);
          } else {
            for (std::size_t i = 0; i < texts.size(); ++i) {
              log.SetColumnText(int(i), i < count ? texts[i].c_str() : "");
            }
            written = log.WriteRow(cellFont, kind);
          }
          if (!written) return "a row failed";
        }
      }
    }
  }
  return testsupport::ReadFile(path);
}

TEST(TextsRows, WriteTheBytesOfColumnTextRows) {
  for (bool threadSafe : {false, true}) {
    for (bool widths : {false, true}) {
      SCOPED_TRACE(testing::Message() << threadSafe << " " << widths);
      const std::string expected = Document(false, threadSafe, widths);
      ASSERT_GT(expected.size(), 2000u);
      EXPECT_EQ(Document(true, threadSafe, widths), expected);
    }
  }
}

// How many texts a row takes: up to the table's column count (a spanning
// row: one), the missing cells empty. Every text is written with its
// length, zero bytes included.
TEST_P(TextsTest, CountRules) {
  struct Case {
    const char* name;
    int columns;
    RowKind kind;
    std::vector<std::string> texts;
    bool written;
    std::string row;
  };
  const Case cases[] = {
      {"none",
       3,
       RowKind::Data,
       {},
       true,
       "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><TD BGCOLOR=\"#FFFFFF\">"
       "<TD BGCOLOR=\"#FFFFFF\"> \n"},
      {"fewer",
       3,
       RowKind::Data,
       {"a"},
       true,
       "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a<TD BGCOLOR=\"#FFFFFF\">"
       "<TD BGCOLOR=\"#FFFFFF\"> \n"},
      {"equal",
       2,
       RowKind::Header,
       {"a", "b"},
       true,
       "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">a<TH BGCOLOR=\"#FFFFFF\">b"
       " \n"},
      {"more", 2, RowKind::Data, {"a", "b", "c"}, false, ""},
      {"zero bytes",
       1,
       RowKind::Data,
       {"a\0b"s},
       true,
       "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">a\0b \n"s},
      {"no columns", 0, RowKind::Data, {}, true, "<TR ALIGN=\"CENTER\"> \n"},
      {"span of one",
       3,
       RowKind::Span,
       {"s"},
       true,
       "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"3\" BGCOLOR=\"#80FF80\">s"},
      {"span of none",
       3,
       RowKind::Span,
       {},
       true,
       "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"3\" BGCOLOR=\"#80FF80\">"},
      {"span of two", 3, RowKind::Span, {"s", "t"}, false, ""},
      {"span without columns", 0, RowKind::Span, {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginTable(c.columns);
    const std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
    RowStyle style;
    style.kind = c.kind;
    EXPECT_EQ(log->WriteRow(views.data(), views.size(), style), c.written);
    const std::string table =
        "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
    EXPECT_EQ(Document(), kHeader + table + c.row + kTrailer);
    log.emplace();
  }
}

TEST_P(TextsTest, FailWithoutATableOrAnOpenLog) {
  EXPECT_FALSE(log->WriteRow({"closed"}));
  ASSERT_TRUE(Open());
  EXPECT_FALSE(log->WriteRow({"no table"}))
      << "unlike a row of the column texts, which is bare";
  EXPECT_FALSE(log->WriteRow(static_cast<const std::string_view*>(nullptr), 1))
      << "no texts to read";
  EXPECT_FALSE(log->WriteRow(static_cast<const CellValue*>(nullptr), 1))
      << "no cells to read";
  EXPECT_EQ(Document(), kHeader + kTrailer);
}

// The column texts are neither read nor changed, and a highlight of the
// row's own leaves a pending one for the next row, while a row without one
// takes it.
TEST_P(TextsTest, LeaveColumnTextsAndPendingHighlightAlone) {
  BeginTable(1);
  ASSERT_TRUE(log->SetColumnText(0, "kept"));
  log->HighlightNextRow(0x123456);
  RowStyle own;
  own.highlight = 0x00FF00;
  ASSERT_TRUE(log->WriteRow({"own"}, own));
  ASSERT_TRUE(log->WriteRow({"takes"}));
  ASSERT_TRUE(log->WriteRow());
  EXPECT_EQ(Document(),
            kHeader + kTable3 +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#00FF00\">own \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#123456\">takes \n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">kept \n" +
                kTrailer);
}

}  // namespace
