// Documents as headless Chromium parses them: what a reader of a log sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "first_html_log.h"
#include "support/chromium.h"
#include "support/dom_tree.h"
#include "support/http_server.h"
#include "support/log_parts.h"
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
    const char* why = testsupport::kNoChromium;
    if (testsupport::BrowserRequired()) FAIL() << why;
    GTEST_SKIP() << why;
  }

  // The document `file` as the browser parsed it.
  DomNode Parsed(const std::string& file) {
    return ParsedUrl("file://" + file);
  }

  DomNode ParsedUrl(const std::string& url) {
    std::string errors;
    const std::optional<std::string> dom = chromium->DumpDomOf(url, errors);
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

  // The links of the served document `part` as the browser resolves them,
  // read from a frame that shows it.
  std::vector<std::string> ResolvedLinks(const testsupport::HttpServer& server,
                                         const std::string& part) {
    testsupport::WriteFile(
        dir.File("frame.htm"),
        "<!DOCTYPE html><html><body><iframe src=\"" + part +
            "\" onload=\""
            "document.body.dataset.links = "
            "Array.from(this.contentDocument.links, a => a.href).join(' ');"
            "\"></iframe></body></html>");
    const DomNode frame = ParsedUrl(server.Url("frame.htm"));
    const std::vector<const DomNode*> bodies = frame.FindAll("body");
    if (bodies.size() != 1) {
      ADD_FAILURE() << "the frame's page has " << bodies.size() << " bodies";
      return {};
    }
    std::istringstream links(bodies[0]->Attribute("data-links").value_or(""));
    std::vector<std::string> resolved;
    for (std::string link; links >> link;) resolved.push_back(link);
    return resolved;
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

// Opens `path` with `options`, a table with `caption` and one row of each
// path from `texts`, the second row without its last text.
void WriteDocument(const std::string& path, tablelog::OpenOptions options,
                   const char* caption, const std::vector<std::string>& texts) {
  tablelog::HtmlLog log;
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.BeginTable(int(texts.size()), caption, 1, 100,
                             tablelog::TableAlign::Left));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(log.SetColumnText(int(i), texts[i]));
  }
  ASSERT_TRUE(log.WriteRow());
  std::vector<std::string_view> views(texts.begin(), texts.end() - 1);
  ASSERT_TRUE(log.WriteRow(views.data(), views.size()));
  ASSERT_TRUE(log.Close());
}

// Served as "text/html" with no character set, as many artifact servers do:
// only the document can tell the browser that its bytes are UTF-8.
TEST_F(BrowserTest, Utf8DeclarationHoldsOverAPlainHttpServer) {
  const std::string text = "na\u00efve caf\u00e9 \u2713";
  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  for (bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "declared" : "not declared");
    tablelog::OpenOptions options;
    options.declareUtf8 = declared;
    options.title = text.c_str();
    const std::string name = declared ? "utf8.htm" : "plain.htm";
    WriteDocument(dir.File(name), options, nullptr, {text, "x"});
    const DomNode document = ParsedUrl(server.Url(name));
    const std::vector<const DomNode*> cells = document.FindAll("td");
    ASSERT_EQ(cells.size(), 4u);
    const std::vector<const DomNode*> titles = document.FindAll("title");
    ASSERT_EQ(titles.size(), 1u);
    if (declared) {
      EXPECT_EQ(cells[0]->TextContent(), text);
      EXPECT_EQ(cells[2]->TextContent(), text);
      EXPECT_EQ(titles[0]->TextContent(), text);
    } else {
      // What this Chromium shows without the declaration: the bytes read
      // as windows-1252. A change here is a change of browser behaviour.
      const std::string misread =
          "na\u00c3\u00afve caf\u00c3\u00a9 \u00e2\u0153\u201c";
      EXPECT_EQ(cells[0]->TextContent(), misread);
      EXPECT_EQ(titles[0]->TextContent(), misread);
    }
  }
}

// The doctype of valid markup names no system identifier, so a browser
// renders its documents in the mode it renders the first documents in.
TEST_F(BrowserTest, ValidMarkupKeepsTheRenderingMode) {
  const std::string report =
      "<script>document.title = document.compatMode;</script>";
  for (bool valid : {true, false}) {
    SCOPED_TRACE(valid ? "valid markup" : "the first documents' doctype");
    tablelog::OpenOptions options;
    options.escapeTexts = false;
    options.validMarkup = valid;
    const std::string path = dir.File(valid ? "valid.htm" : "first.htm");
    WriteDocument(path, options, nullptr, {report, "x"});
    const DomNode document = Parsed(path);
    const std::vector<const DomNode*> titles = document.FindAll("title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->TextContent(), "BackCompat");
  }
}

// Texts that are markup, in the title, the caption and cells of both row
// paths: with escapeTexts each arrives as text, the table keeps its shape,
// and no script runs (each would change the title).
TEST_F(BrowserTest, EscapedTextsStayText) {
  const std::string script = "<script>document.title = \"owned\";</script>";
  const std::string image = "<img src=x onerror=\"document.title = 'owned'\">";
  const std::string table = "</TABLE></TD> & \"quotes\" 'single'";
  const std::string title = "Log </TITLE>" + script;
  tablelog::OpenOptions options;
  options.escapeTexts = true;
  options.title = title.c_str();
  const std::string path = dir.File("escaped.htm");
  WriteDocument(path, options, table.c_str(), {script, image, table});

  const DomNode document = Parsed(path);
  EXPECT_TRUE(document.FindAll("script").empty());
  EXPECT_TRUE(document.FindAll("img").empty());
  const std::vector<const DomNode*> titles = document.FindAll("title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->TextContent(), title) << "no script ran";
  const std::vector<const DomNode*> tables = document.FindAll("table");
  ASSERT_EQ(tables.size(), 1u);
  const std::vector<const DomNode*> captions = document.FindAll("caption");
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->TextContent(), table);
  const Rows rows = DescribeRows(*tables[0]);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 3u);
  const std::vector<const DomNode*> cells = tables[0]->FindAll("td");
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0]->TextContent(), script);
  EXPECT_EQ(cells[1]->TextContent(), image);
  EXPECT_EQ(Trimmed(cells[2]->TextContent()), table);
  EXPECT_EQ(cells[3]->TextContent(), script);
  EXPECT_EQ(cells[4]->TextContent(), image);
  for (const DomNode* cell : cells) EXPECT_TRUE(cell->Elements().empty());
}

// The page's computed colours, read by a page of the same server that
// frames the document and records them on its own body.
TEST_F(BrowserTest, PageColorsShowInTheBrowser) {
  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  testsupport::WriteFile(
      dir.File("frame.htm"),
      "<!DOCTYPE html><html><body><iframe src=\"colours.htm\" onload=\""
      "const style = getComputedStyle(this.contentDocument.body);"
      "document.body.dataset.background = style.backgroundColor;"
      "document.body.dataset.text = style.color;\"></iframe></body></html>");
  for (bool pageColors : {true, false}) {
    SCOPED_TRACE(pageColors ? "page colours" : "positional form");
    tablelog::OpenOptions options;
    options.backColor = 0x202040;
    options.textColor = 0xFFFF00;
    options.pageColors = pageColors;
    WriteDocument(dir.File("colours.htm"), options, nullptr, {"a", "b"});
    const DomNode document = ParsedUrl(server.Url("frame.htm"));
    const std::vector<const DomNode*> bodies = document.FindAll("body");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]->Attribute("data-text"), "rgb(255, 255, 0)");
    EXPECT_EQ(bodies[0]->Attribute("data-background"),
              pageColors ? "rgb(32, 32, 64)" : "rgba(0, 0, 0, 0)")
        << "BACKCOLOR is an attribute no browser knows";
  }
}

// What a new user gets from OpenOptions{}, served by a plain HTTP server:
// every text arrives as exactly its text, UTF-8 included, no script runs
// (it would change the title), and a text of several lines shows them.
TEST_F(BrowserTest, DefaultOptionsShowEveryTextAsItIs) {
  const std::string script = "<script>document.title='pwned'</script>";
  const std::string cpp = "std::vector<std::pair<int, std::string>> v; a && b";
  const std::string utf8 = "\u00dcberblick caf\u00e9 \u2713";
  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  {
    tablelog::HtmlLog log;
    tablelog::OpenOptions options;
    const std::string title = utf8 + " <b>\nsecond line";
    options.title = title.c_str();
    ASSERT_TRUE(log.Open(dir.File("defaults.htm").c_str(), options));
    ASSERT_TRUE(log.BeginTable(3, (cpp + "\r\n" + utf8).c_str(), 1, 100,
                               tablelog::TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({script, cpp, utf8}));
    ASSERT_TRUE(log.WriteRow({"expected 200, got 503\nretry 1 of 3"}));
  }
  const DomNode document = ParsedUrl(server.Url("defaults.htm"));
  EXPECT_TRUE(document.FindAll("script").empty());
  EXPECT_TRUE(document.FindAll("b").empty());
  const std::vector<const DomNode*> titles = document.FindAll("title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->TextContent(), utf8 + " <b> second line");
  const std::vector<const DomNode*> captions = document.FindAll("caption");
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->TextContent(), cpp + utf8);
  EXPECT_EQ(captions[0]->FindAll("br").size(), 1u);

  const std::vector<const DomNode*> cells = document.FindAll("td");
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0]->TextContent(), script);
  EXPECT_EQ(cells[1]->TextContent(), cpp);
  EXPECT_EQ(Trimmed(cells[2]->TextContent()), utf8);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cells[i]->Elements().empty());
  // The lines of the multi-line cell, with a line break between them.
  std::vector<std::string> parts;
  for (const DomNode& child : cells[3]->children) {
    parts.push_back(child.tag.empty() ? Trimmed(child.text) : child.tag);
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"expected 200, got 503", "br",
                                             "retry 1 of 3"}));
}

// Where each table of `document` lies: "top bottom left right" each, read
// by a page of the same server that frames the document.
std::vector<std::vector<double>> Boxes(const DomNode& frame) {
  const std::vector<const DomNode*> bodies = frame.FindAll("body");
  std::vector<std::vector<double>> boxes;
  if (bodies.size() != 1) return boxes;
  std::istringstream lines(bodies[0]->Attribute("data-boxes").value_or(""));
  for (std::string line; std::getline(lines, line, ';');) {
    std::istringstream numbers(line);
    std::vector<double>& box = boxes.emplace_back();
    for (double value; numbers >> value;) box.push_back(value);
  }
  return boxes;
}

// Five narrow tables, aligned left and right in turn, the last two written
// by an Append run: each starts below the one before. The first documents'
// separator, the control, lets aligned tables float beside each other.
TEST_F(BrowserTest, AlignedTablesStackBelowEachOther) {
  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  testsupport::WriteFile(
      dir.File("frame.htm"),
      "<!DOCTYPE html><html><body><iframe src=\"tables.htm\" "
      "style=\"width: 900px; height: 2000px\" onload=\""
      "document.body.dataset.boxes = "
      "Array.from(this.contentDocument.querySelectorAll('table'), t => {"
      " const r = t.getBoundingClientRect();"
      " return [r.top, r.bottom, r.left, r.right].join(' '); }).join(';');"
      "\"></iframe></body></html>");
  const tablelog::TableAlign aligns[] = {
      tablelog::TableAlign::Left, tablelog::TableAlign::Right,
      tablelog::TableAlign::Left, tablelog::TableAlign::Right,
      tablelog::TableAlign::Left};
  for (bool stack : {true, false}) {
    SCOPED_TRACE(stack ? "stacked" : "the first documents' separator");
    const std::string path = dir.File("tables.htm");
    std::remove(path.c_str());
    for (int run = 0; run < 2; ++run) {
      tablelog::HtmlLog log;
      tablelog::OpenOptions options;
      options.mode = tablelog::OpenMode::Append;
      options.stackTables = stack;
      ASSERT_TRUE(log.Open(path.c_str(), options));
      for (int table = run * 3; table < 3 + run * 2; ++table) {
        ASSERT_TRUE(log.BeginTable(1, "narrow", 1, 20, aligns[table]));
        ASSERT_TRUE(log.WriteRow({"table " + std::to_string(table)}));
      }
    }
    const std::vector<std::vector<double>> boxes =
        Boxes(ParsedUrl(server.Url("frame.htm")));
    ASSERT_EQ(boxes.size(), 5u);
    bool belowEach = true;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      ASSERT_EQ(boxes[i].size(), 4u);
      if (boxes[i][0] < boxes[i - 1][1]) belowEach = false;
    }
    EXPECT_EQ(belowEach, stack) << "tops and bottoms: " << [&] {
      std::string text;
      for (const auto& box : boxes) {
        text += std::to_string(box[0]) + "-" + std::to_string(box[1]) + " ";
      }
      return text;
    }();
  }
}

// A crash inside a template of the caller's own markup (texts not escaped).
// A template's content is a tree of its own that no table's end tag
// leaves: unless the mend ends the template, the next run's table lands in
// it. Each first run is cut right after its last cell's text; with
// validMarkup that row is dropped, and the template is one that a whole
// row before it left open. (html5lib, which the cut walk parses with, knows
// no templates.)
TEST_F(BrowserTest, AppendAfterACutInATemplateWritesATableOfTheBody) {
  struct Case {
    const char* what;
    bool validMarkup;
    std::vector<std::string> cells;
  };
  const Case cases[] = {
      {"in a table inside a template",
       false,
       {"<template><table><tr><td>inner"}},
      {"after a whole row that opened a template",
       true,
       {"<template><table><tr><td>inner", "cut"}},
      {"in templates and tables nested in turn",
       false,
       {"<template><table><tr><td><template><table><tr><td>deep"}},
      {"in a template inside a select", false, {"<select><template>t"}},
  };
  const std::string path = dir.File("template.htm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tablelog::OpenOptions options;
    options.escapeTexts = false;
    options.validMarkup = c.validMarkup;
    {
      tablelog::HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), options));
      ASSERT_TRUE(
          log.BeginTable(1, nullptr, 1, 100, tablelog::TableAlign::Left));
      for (const std::string& cell : c.cells) ASSERT_TRUE(log.WriteRow({cell}));
      ASSERT_TRUE(log.Close());
    }
    const std::string whole = testsupport::ReadFile(path);
    const std::string& last = c.cells.back();
    testsupport::WriteFile(path,
                           whole.substr(0, whole.rfind(last) + last.size()));
    options.mode = tablelog::OpenMode::Append;
    {
      tablelog::HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), options));
      ASSERT_TRUE(
          log.BeginTable(2, "Second run", 1, 100, tablelog::TableAlign::Left));
      ASSERT_TRUE(log.WriteRow({"second", "run"}));
      ASSERT_TRUE(log.Close());
    }
    const DomNode document = Parsed(path);
    const std::vector<const DomNode*> bodies = document.FindAll("body");
    ASSERT_EQ(bodies.size(), 1u);
    std::vector<const DomNode*> runs;
    for (const DomNode* child : bodies[0]->Elements()) {
      const std::vector<const DomNode*> captions = child->FindAll("caption");
      if (child->tag == "table" && captions.size() == 1 &&
          captions[0]->TextContent() == "Second run") {
        runs.push_back(child);
      }
    }
    ASSERT_EQ(runs.size(), 1u) << "the second run's table is the body's";
    EXPECT_EQ(DescribeRows(*runs[0]),
              (Rows{{"td #FFFFFF second", "td #FFFFFF run"}}));
  }
}

// Cells as a reader sees them: the texts of a right-aligned column end at
// the same x, and a preformatted column's four-space indent takes the width
// of four characters, so that its texts end where texts of as many
// characters do. A centred column and a plain one, the controls, do not.
TEST_F(BrowserTest, AlignedAndPreformattedColumnsLineUp) {
  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  testsupport::WriteFile(
      dir.File("frame.htm"),
      "<!DOCTYPE html><html><body><iframe src=\"cells.htm\" "
      "style=\"width: 900px; height: 600px\" onload=\""
      "document.body.dataset.boxes = "
      "Array.from(this.contentDocument.querySelectorAll('td'), td => {"
      " const range = this.contentDocument.createRange();"
      " range.selectNodeContents(td);"
      " const r = range.getBoundingClientRect();"
      " return [r.left, r.right].join(' '); }).join(';');"
      "\"></iframe></body></html>");
  {
    tablelog::HtmlLog log;
    ASSERT_TRUE(log.Open(dir.File("cells.htm").c_str(), {}));
    ASSERT_TRUE(log.BeginTable(4, nullptr, 1, 100, tablelog::TableAlign::Left));
    ASSERT_TRUE(log.SetColumnAlign(1, tablelog::CellAlign::Right));
    ASSERT_TRUE(log.SetColumnStyle(2, tablelog::ColumnStyle::Preformatted));
    ASSERT_TRUE(log.SetColumnAlign(2, tablelog::CellAlign::Left));
    ASSERT_TRUE(log.SetColumnAlign(3, tablelog::CellAlign::Left));
    ASSERT_TRUE(log.WriteRow({"a", "1.5", "    x", "    x"}));
    ASSERT_TRUE(log.WriteRow({"abcdefgh", "12345.25", "abcdx", "abcdx"}));
    ASSERT_TRUE(log.Close());
  }
  const std::vector<std::vector<double>> boxes =
      Boxes(ParsedUrl(server.Url("frame.htm")));
  ASSERT_EQ(boxes.size(), 8u);
  for (const std::vector<double>& box : boxes) ASSERT_EQ(box.size(), 2u);
  const auto rightsMeet = [&](int column) {
    return std::abs(boxes[column][1] - boxes[4 + column][1]) < 0.5;
  };
  EXPECT_FALSE(rightsMeet(0)) << "a centred column's texts end apart";
  EXPECT_TRUE(rightsMeet(1)) << "the right-aligned column";
  EXPECT_TRUE(rightsMeet(2)) << "the preformatted column";
  EXPECT_FALSE(rightsMeet(3)) << "a plain column loses the indent";
}

// A middle part of a log in parts, opened alone over HTTP: it shows its
// table with the header row repeated and its own rows in their colours,
// and its links, as the browser resolves them, lead to the parts around it.
TEST_F(BrowserTest, AMiddlePartShowsAloneAndLinksToItsNeighbours) {
  {
    tablelog::HtmlLog log;
    tablelog::OpenOptions options;
    options.partBytes = 1500;
    ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), options));
    ASSERT_TRUE(log.BeginTable(2, "parts", 1, 100, tablelog::TableAlign::Left));
    tablelog::RowStyle header;
    header.kind = tablelog::RowKind::Header;
    ASSERT_TRUE(log.WriteRow({"Row", "Text"}, header));
    for (int i = 1; i <= 60; ++i) {
      ASSERT_TRUE(log.WriteRow({i, "row " + std::to_string(i)}));
    }
    ASSERT_TRUE(log.Close());
  }
  ASSERT_GE(testsupport::ReadParts(dir.Path(), "run").size(), 5u);
  const std::string middle = testsupport::ReadFile(dir.File("run.3.htm"));
  const std::size_t first = middle.find("\">", middle.find("<TD ")) + 2;
  const int from = std::stoi(middle.substr(first));
  const int count = int(testsupport::Rows(middle).size()) - 1;
  ASSERT_GT(from, 1);
  ASSERT_GE(count, 2);

  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  const DomNode part = ParsedUrl(server.Url("run.3.htm"));
  const std::vector<const DomNode*> tables = part.FindAll("table");
  ASSERT_EQ(tables.size(), 1u);
  Rows expected = {{"th #FFFFFF Row", "th #FFFFFF Text"}};
  for (int i = from; i < from + count; ++i) {
    const std::string colour = i % 2 != 0 ? "#F0F0F0" : "#FFFFFF";
    expected.push_back({"td " + colour + " " + std::to_string(i),
                        "td " + colour + " row " + std::to_string(i)});
  }
  EXPECT_EQ(DescribeRows(*tables[0]), expected);

  const std::vector<std::string> resolved = ResolvedLinks(server, "run.3.htm");
  EXPECT_EQ(resolved, (std::vector<std::string>{server.Url("run.htm"),
                                                server.Url("run.2.htm"),
                                                server.Url("run.4.htm")}));
  for (const std::string& link : resolved) {
    EXPECT_FALSE(ParsedUrl(link).FindAll("tr").empty()) << link;
  }
}

// A log whose name holds what a URL reserves ('#', '?', '%', spaces) and a
// UTF-8 letter: the links of a part, as the browser resolves and follows
// them over HTTP, lead to the parts they name, not to other files.
TEST_F(BrowserTest, LinksLeadToPartsWhoseNamesAURLReserves) {
  const std::string stem = "run #2 50%? \xC3\xA9";
  // The same name as a URL's path.
  const std::string path = "run%20%232%2050%25%3F%20%C3%A9";
  {
    tablelog::HtmlLog log;
    tablelog::OpenOptions options;
    options.partBytes = 1500;
    ASSERT_TRUE(log.Open(dir.File(stem + ".htm").c_str(), options));
    ASSERT_TRUE(log.BeginTable(2, "parts", 1, 100, tablelog::TableAlign::Left));
    for (int i = 1; i <= 60; ++i) {
      ASSERT_TRUE(log.WriteRow({i, "row " + std::to_string(i)}));
    }
    ASSERT_TRUE(log.Close());
  }
  const std::vector<std::string> parts =
      testsupport::ReadParts(dir.Path(), stem);
  ASSERT_GE(parts.size(), 3u);
  // A part's first row, the number in its first cell: in its file, and as
  // the browser shows it.
  const auto firstRow = [](const std::string& part) {
    return std::stoi(part.substr(part.find("\">", part.find("<TD ")) + 2));
  };
  const auto shownFirstRow = [](const DomNode& document) {
    const std::vector<const DomNode*> cells = document.FindAll("td");
    return cells.empty() ? -1 : std::stoi(Trimmed(cells[0]->TextContent()));
  };

  testsupport::HttpServer server(dir.Path());
  ASSERT_TRUE(server.Started()) << server.Error();
  const std::vector<std::string> resolved =
      ResolvedLinks(server, path + ".2.htm");
  EXPECT_EQ(resolved, (std::vector<std::string>{server.Url(path + ".htm"),
                                                server.Url(path + ".htm"),
                                                server.Url(path + ".3.htm")}));
  const int leadsTo[] = {1, 1, 3};  // first, previous and next part
  for (std::size_t i = 0; i < resolved.size() && i < 3; ++i) {
    EXPECT_EQ(shownFirstRow(ParsedUrl(resolved[i])),
              firstRow(parts[std::size_t(leadsTo[i] - 1)]))
        << resolved[i] << " should lead to part " << leadsTo[i];
  }
}

}  // namespace
