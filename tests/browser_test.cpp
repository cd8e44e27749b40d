// Documents as headless Chromium parses them: what a reader of a log sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "first_html_log.h"
#include "support/chromium.h"
#include "support/dom_tree.h"
#include "support/temp_dir.h"
#include "tablelog/escape_html.h"
#include "tablelog/html_log.h"

namespace {

using testsupport::DomNode;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// One cell as "tag bgcolor [colspan=n] text", its text without the row end.
std::string Describe(const DomNode& cell) {
  std::string described =
      cell.tag + " " + cell.Attribute("bgcolor").value_or("-");
  if (std::optional<std::string> span = cell.Attribute("colspan")) {
    described += " colspan=" + *span;
  }
  return described + " " + Trimmed(cell.TextContent());
}

using Rows = std::vector<std::vector<std::string>>;

Rows DescribeRows(const DomNode& table) {
  Rows rows;
  for (const DomNode* row : table.FindAll("tr")) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (const DomNode* cell : row->Elements())
      cells.push_back(Describe(*cell));
  }
  return rows;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium = testsupport::Chromium::Find();
    if (chromium) return;
    const char* why =
        "no Chromium found: install chromium, or name the browser in "
        "TABLELOG_CHROMIUM";
    if (testsupport::BrowserRequired()) FAIL() << why;
    GTEST_SKIP() << why;
  }

  // The document `file` as the browser parsed it.
  DomNode Parsed(const std::string& file) {
    std::string errors;
    const std::optional<std::string> dom = chromium->DumpDom(file, errors);
    if (!dom) {
      ADD_FAILURE() << errors;
      return {};
    }
    std::optional<DomNode> root = testsupport::ParseSerializedDom(*dom);
    if (!root) {
      ADD_FAILURE() << "cannot read the DOM that " << chromium->Binary()
                    << " printed:\n"
                    << *dom;
      return {};
    }
    return *root;
  }

  std::optional<testsupport::Chromium> chromium;
  testsupport::TempDir dir;
};

TEST_F(BrowserTest, ShowsTheDemonstrationAsTwoTables) {
  {
    testsupport::CurrentDirectory current(dir.Path());
    const testsupport::OutputFile messages;
    ASSERT_EQ(demo::WriteFirstHtmlLog(messages.Stream()), 0);
    EXPECT_EQ(messages.Text(), "");
  }
  const DomNode document = Parsed(dir.File("FirstHMLLog.htm"));
  const std::vector<const DomNode*> tables = document.FindAll("table");
  ASSERT_EQ(tables.size(), 2u);

  const std::vector<const DomNode*> captions = document.FindAll("caption");
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0]->TextContent(), "First HTML log");
  EXPECT_EQ(captions[1]->TextContent(), "Second HTML log");

  const Rows first = {
      {"th #FFFFFF Heading1", "th #FFFFFF Heading2", "th #FFFFFF Heading3"},
      {"td #F0F0F0 1", "td #F0F0F0 2", "td #F0F0F0 3"},
      {"td #FFFFFF 3", "td #FFFFFF 4", "td #FFFFFF 5"},
      {"td #F0F0F0 3", "td #F0F0F0 4", "td #F0F0F0 5"},
      {"td #FFFFFF First column", "td #FFFFFF Second column",
       "td #FFFFFF Third column"},
      {"td #F0F0F0 Error", "td #F0F0F0 Critical", "td #F0F0F0 Comment"},
      {"td #FFFFFF Warning", "td #FFFFFF Info", "td #FFFFFF Comment"},
      {"td #80FF80 colspan=3 Well, average"},
  };
  const Rows second = {
      {"th #FFFFFF Step num", "th #FFFFFF Command", "th #FFFFFF Address",
       "th #FFFFFF Mask/data"},
      {"td #FF0000 colspan=4 Test Failed"},
  };
  EXPECT_EQ(DescribeRows(*tables[0]), first);
  EXPECT_EQ(DescribeRows(*tables[1]), second);
}

// The raw markup in the second cell is the control: it does become an
// element, so the escaped first cell staying text is the escaping's work.
TEST_F(BrowserTest, EscapedTextArrivesAsTextAndMarkupAsElements) {
  const std::string hostile =
      "<script>document.title = \"owned\";</script> 'single' & \"double\"";
  const std::string path = dir.File("escaped.htm");
  {
    tablelog::HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), false, tablelog::OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, tablelog::TableAlign::Left));
    ASSERT_TRUE(log.SetColumnText(0, tablelog::EscapeHtml(hostile).c_str()));
    ASSERT_TRUE(log.SetColumnText(1, "<b>bold</b>"));
    ASSERT_TRUE(log.WriteRow());
  }
  const DomNode document = Parsed(path);
  EXPECT_TRUE(document.FindAll("script").empty());
  const std::vector<const DomNode*> titles = document.FindAll("title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->TextContent(), "HTML Log");

  const std::vector<const DomNode*> cells = document.FindAll("td");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_TRUE(cells[0]->Elements().empty());
  EXPECT_EQ(cells[0]->TextContent(), hostile);
  const std::vector<const DomNode*> bold = cells[1]->FindAll("b");
  ASSERT_EQ(bold.size(), 1u);
  EXPECT_EQ(bold[0]->TextContent(), "bold");
}

}  // namespace
