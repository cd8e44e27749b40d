// Documents opened with OpenOptions: each setting alone and all together,
// and the bytes of the positional Open when every new setting is off.
#include <gtest/gtest.h>

#include <string>

#include "support/log_test.h"
#include "tablelog/escape_html.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::ReadFile;

namespace {

// Documents are written through one shared routine and compared whole with text assembled from a
// header part and a body part, so a setting that touches the wrong part shows. The fixture holds
// options that start from the first documents' settings, and each test changes only what it is
// about before opening a log with them. Later tests start instead from default options and check
// the header, line breaks and control bytes these give. A log must be closed or destroyed before
// its file is compared, except where auto-flush itself is tested.
const std::string kTitle = "Build <&> \"nightly\" 'x'";
// The four characters with names in HTML 3.2 use them, while the apostrophe is written by number.
const std::string kEscapedTitle =
    "Build &lt;&amp;&gt; &quot;nightly&quot; &#39;x&#39;";
// Unescaped, this caption would end its own table in a browser.
const std::string kCaption = "</TABLE> & <b>";

// A document with a title, a caption and rows of both paths and every kind,
// all holding text that is markup unless escaped, written by `log` and
// closed.
std::string Written(HtmlLog& log, const OpenOptions& options,
                    const std::string& path) {
  // A failure comes back as a short text that equals no document, so the caller's comparison fails
  // and prints the reason.
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(2, kCaption.c_str(), 1, 100, TableAlign::Center)) {
    return "not opened";
  }
  const CellFont font(0x000000, 2);
  // The false makes the width a percentage, written as WIDTH="30%".
  log.SetColumnWidth(0, 30, false);
  log.SetColumnText(0, "<script>x()</script>");
  log.SetColumnText(1, "a & b");
  // The three calls without cells draw the column texts set above: a header row, a row with a
  // font, and a span row that shows only column 0. Their results are not checked, as a missing row
  // would show in the comparison.
  log.WriteRow(nullptr, RowKind::Header);
  log.WriteRow(&font);
  log.WriteRow(nullptr, RowKind::Span);
  RowStyle style;
  style.font = &font;
  log.WriteRow({"<img src=x onerror=alert(1)>", "'\""}, style);
  if (!log.Close()) return "not closed";
  return ReadFile(path);
}

// Uses a new log for the document; the overload above takes the log so that a test can open the
// same object twice.
std::string Written(const OpenOptions& options, const std::string& path) {
  HtmlLog log;
  return Written(log, options, path);
}

std::string Header(const std::string& meta, const std::string& title,
                   const char* backAttribute) {
  // The meta argument is either empty or a whole line with its line feed, so leaving it out leaves
  // no blank line. The colours are those the fixture sets.
  return "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n"
         "<HTML>\n<HEAD>\n" +
         meta + " <TITLE>" + title + "</TITLE>\n</HEAD>\n\n<BODY " +
         backAttribute + "=\"#202040\" TEXT=\"#FFFF00\">\n";
}

std::string Body(bool escaped) {
  // Picks one of the two spellings, so that both documents share one layout and differ in their
  // texts alone.
  const auto text = [escaped](const std::string& raw, const std::string& safe) {
    return escaped ? safe : raw;
  };
  const std::string a =
      text("<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;");
  const std::string b = text("a & b", "a &amp; b");
  const std::string font = "<FONT SIZE=\"2\" COLOR=\"#000000\">";
  // The colours follow the row count, which a span row does not advance: the header is row 0 and
  // white, the font row is 1 and grey, the span has its own green, and the last row is 2 and white
  // again. Nothing ends the line of a span row, so the next TR follows its text directly. Widths
  // stand only in the font rows and the span.
  return "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
         "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">" +
         text(kCaption, "&lt;/TABLE&gt; &amp; &lt;b&gt;") +
         "</FONT></CAPTION>\n"
         "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">" +
         a + "<TH BGCOLOR=\"#FFFFFF\">" + b +
         " \n"
         "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#F0F0F0\">" +
         font + a + "</FONT><TD  BGCOLOR=\"#F0F0F0\">" + font + b +
         "</FONT> \n"
         "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" COLSPAN=\"2\" "
         "BGCOLOR=\"#80FF80\">" +
         a + "<TR ALIGN=\"CENTER\"><TD WIDTH=\"30%\" BGCOLOR=\"#FFFFFF\">" +
         font +
         text("<img src=x onerror=alert(1)>",
              "&lt;img src=x onerror=alert(1)&gt;") +
         "</FONT><TD  BGCOLOR=\"#FFFFFF\">" + font +
         text("'\"", "&#39;&quot;") + "</FONT> \n" + testsupport::kTrailer;
}

// The parameter is whether the log locks, and each test runs once with either value.
class OptionsTest : public ::testing::TestWithParam<bool> {
 protected:
  OptionsTest() {
    options = testsupport::FirstDocumentOptions();
    options.threadSafe = GetParam();
    // The pointer stays valid for every test because kTitle lives as long as the program.
    options.title = kTitle.c_str();
    options.backColor = 0x202040;
    options.textColor = 0xFFFF00;
  }

  testsupport::TempDir dir;
  OpenOptions options;
};
INSTANTIATE_TEST_SUITE_P(Locking, OptionsTest, ::testing::Bool(),
                         testsupport::LockingName);

TEST_P(OptionsTest, EveryNewSettingOffWritesThePositionalOpensBytes) {
  const std::string path = dir.File("positional.htm");
  {
    // No table is begun, so the file is the header and the trailer, which the log writes when it
    // is destroyed at the end of this block.
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), GetParam(), OpenMode::Overwrite,
                         kTitle.c_str(), 0x202040, 0xFFFF00));
  }
  const std::string positional = ReadFile(path);
  ASSERT_EQ(positional,
            Header("", kTitle, "BACKCOLOR") + testsupport::kTrailer);
  // The header must equal the one the positional call just gave; the body is added because Written
  // also fills a table.
  EXPECT_EQ(Written(options, dir.File("options.htm")),
            Header("", kTitle, "BACKCOLOR") + Body(false));
}

TEST_P(OptionsTest, EachSettingAloneAndAllTogether) {
  const std::string meta =
      " <META HTTP-EQUIV=\"Content-Type\" "
      "CONTENT=\"text/html; charset=UTF-8\">\n";
  struct Case {
    const char* name;
    bool utf8, escape, page;
    std::string expected;
  };
  // Each expected document names what its setting may change: UTF-8 adds a line to the header,
  // escaping alters the title and the body, and page colours alter only the name of the attribute
  // on BODY.
  const Case cases[] = {
      {"utf8", true, false, false,
       Header(meta, kTitle, "BACKCOLOR") + Body(false)},
      {"escape", false, true, false,
       Header("", kEscapedTitle, "BACKCOLOR") + Body(true)},
      {"page colours", false, false, true,
       Header("", kTitle, "BGCOLOR") + Body(false)},
      {"all", true, true, true,
       Header(meta, kEscapedTitle, "BGCOLOR") + Body(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are assigned on each pass, so nothing set for one case carries over into the next.
    options.declareUtf8 = c.utf8;
    options.escapeTexts = c.escape;
    options.pageColors = c.page;
    EXPECT_EQ(Written(options, dir.File("options.htm")), c.expected);
  }
}

// Escaping belongs to the document whose Open asked for it: the same object
// opened again without it writes its texts as given.
TEST_P(OptionsTest, EscapingEndsWithItsDocument) {
  // The escaped document comes first: in the other order, a setting that stayed behind in the log
  // would go unnoticed.
  HtmlLog log;
  options.escapeTexts = true;
  EXPECT_EQ(Written(log, options, dir.File("escaped.htm")),
            Header("", kEscapedTitle, "BACKCOLOR") + Body(true));
  options.escapeTexts = false;
  EXPECT_EQ(Written(log, options, dir.File("plain.htm")),
            Header("", kTitle, "BACKCOLOR") + Body(false));
}

// Auto-flush from the options: each row is in the file as WriteRow returns.
TEST_P(OptionsTest, AutoFlushSetsTheLogsSetting) {
  const std::string path = dir.File("flushed.htm");
  options.autoFlush = true;
  HtmlLog log;
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({"seen"}));
  // Read while the log is still open, so the row is there but no trailer is.
  EXPECT_EQ(ReadFile(path), Header("", kTitle, "BACKCOLOR") +
                                "<TABLE WIDTH=\"100%\" BORDER=1 "
                                "CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
                                "<TR ALIGN=\"CENTER\"><TD "
                                "BGCOLOR=\"#FFFFFF\">seen \n");
}

// The settings belong to the document an Open starts: Append of an existing
// file writes no header, and its texts follow the options of the Open that
// continues it.
TEST_P(OptionsTest, AppendFollowsTheOptionsOfTheOpenThatContinues) {
  const std::string path = dir.File("continued.htm");
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), options));
    ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({"<i>"}));
  }
  // The title and the UTF-8 setting remain in the options, so a header written by mistake would
  // show up in the comparison.
  options.mode = OpenMode::Append;
  options.escapeTexts = true;
  options.declareUtf8 = true;
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), options));
    ASSERT_TRUE(log.BeginTable(1, "<i>", 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({"<i>"}));
  }
  const std::string table =
      "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
  // The first "<i>" stays raw because its document did not escape, while the caption and cell
  // added later are escaped. The row count starts again with the second table, so both rows are
  // white.
  EXPECT_EQ(ReadFile(path),
            Header("", kTitle, "BACKCOLOR") + table +
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><i> \n" +
                testsupport::kTrailer + table +
                "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">&lt;i&gt;</FONT>"
                "</CAPTION>\n"
                "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">&lt;i&gt; \n" +
                testsupport::kTrailer);
}

}  // namespace

namespace {

// What default options write before the first table. The title was given as "Build\r\nlog <1>":
// its line break became a single space, since a tag like BR would show as text there.
const std::string kSafeHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<HTML>\n<HEAD>\n"
    " <META HTTP-EQUIV=\"Content-Type\" "
    "CONTENT=\"text/html; charset=UTF-8\">\n"
    " <TITLE>Build log &lt;1&gt;</TITLE>\n"
    "</HEAD>\n\n<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n";

// Two left-aligned tables of everyday texts: C++ templates, &&, lines of
// compiler output, written by a log opened with `options`.
std::string WrittenTexts(OpenOptions options, const std::string& path) {
  // The options are a copy, so setting the title here does not reach the caller's.
  HtmlLog log;
  options.title = "Build\r\nlog <1>";
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(2, "Step\nrun", 1, 30, TableAlign::Left)) {
    return "not opened";
  }
  // Holds each kind of line break: a line feed, a pair, a lone carriage return, and a line feed at
  // the very end.
  log.WriteRow({"std::vector<std::pair<int, std::string>> v; a && b",
                "expected 200, got 503\nretry 1 of 3\r\nlone\rreturn\n"});
  // Beginning a second table ends the first, which is what writes the separator under test.
  if (!log.BeginTable(1, nullptr, 1, 30, TableAlign::Left)) return "no table";
  // A cell of nothing but line feeds must become two BR tags and not an empty cell.
  log.SetColumnText(0, "\n\n");
  log.WriteRow();
  if (!log.Close()) return "not closed";
  return ReadFile(path);
}

std::string TextsBody(const std::string& separator) {
  const std::string table =
      "<TABLE WIDTH=\"30%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n";
  // A line feed and a carriage return with line feed each give one BR, while a lone carriage
  // return stays as it is. The caption belongs to the first table only, and the second starts
  // again with a white row.
  return table +
         "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">Step<BR>run</FONT>"
         "</CAPTION>\n"
         "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">"
         "std::vector&lt;std::pair&lt;int, std::string&gt;&gt; v; "
         "a &amp;&amp; b<TD BGCOLOR=\"#FFFFFF\">expected 200, got 503<BR>"
         "retry 1 of 3<BR>lone\rreturn<BR> \n" +
         separator + "\n" + table +
         "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\"><BR><BR> \n" +
         testsupport::kTrailer;
}

// OpenOptions{} escapes, declares UTF-8, shows the page colours and stacks
// the tables; line breaks of escaped texts show.
TEST(OpenOptionsDefaults, WriteASafeDocumentOfStackedTables) {
  testsupport::TempDir dir;
  EXPECT_EQ(WrittenTexts(OpenOptions(), dir.File("safe.htm")),
            kSafeHeader + TextsBody("</TABLE><BR CLEAR=\"ALL\">"));
  // Only stacking differs from the defaults, so the header and the texts must stay the same and
  // just the separator changes.
  OpenOptions unstacked;
  unstacked.stackTables = false;
  EXPECT_EQ(WrittenTexts(unstacked, dir.File("unstacked.htm")),
            kSafeHeader + TextsBody("</TABLE><br>"));
}

// The row colours belong to the document: a highlight still draws its
// own, and the next document has the defaults again.
TEST_P(OptionsTest, RowColoursAreTheDocuments) {
  const std::string path = dir.File("dark.htm");
  options.evenRowColor = 0x202020;
  options.oddRowColor = 0x303030;
  // This value needs seven hexadecimal digits, and the expected cell below has all seven: the
  // colour is neither cut to six nor replaced by the default.
  options.spanRowColor = 0x1000000;
  HtmlLog log;
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  RowStyle span;
  span.kind = RowKind::Span;
  for (const char* text : {"even", "odd", "even again"}) {
    ASSERT_TRUE(log.WriteRow({text}));
  }
  ASSERT_TRUE(log.WriteRow({"span"}, span));
  // The highlight is used up by the next row, which still takes its place in the count. The rows
  // "even", "odd" and "even again" are 0 to 2, the span is not counted, "lit" is 3, and "fifth" is
  // therefore 4 and has the even colour.
  log.HighlightNextRow(0xFF0000);
  log.SetColumnText(0, "lit");
  ASSERT_TRUE(log.WriteRow());
  ASSERT_TRUE(log.WriteRow({"fifth"}));
  ASSERT_TRUE(log.Close());
  const std::string table =
      "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
  const auto row = [](const char* color, const char* text) {
    return std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#") + color + "\">" +
           text + " \n";
  };
  // The span row has no line feed after its text, so the highlighted row begins on the same line.
  // The two spaces after TD stand where a width would be.
  EXPECT_EQ(ReadFile(path), Header("", kTitle, "BACKCOLOR") + table +
                                row("202020", "even") + row("303030", "odd") +
                                row("202020", "even again") +
                                "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"1\" "
                                "BGCOLOR=\"#1000000\">span" +
                                row("FF0000", "lit") + row("202020", "fifth") +
                                testsupport::kTrailer);

  // The same log is opened again, so a row colour kept from the dark document would appear here in
  // place of white and grey.
  ASSERT_TRUE(log.Open(path.c_str(), testsupport::FirstDocumentOptions()));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({"even"}));
  ASSERT_TRUE(log.WriteRow({"odd"}));
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(ReadFile(path), testsupport::kHeader + table +
                                row("FFFFFF", "even") + row("F0F0F0", "odd") +
                                testsupport::kTrailer);
}

}  // namespace

namespace {

// Escaped texts show each control byte but tab, line feed and carriage
// return as its picture of the Control Pictures block, in cells of both
// row paths, long and short, in the caption and in the title; EscapeHtml
// leaves them as they are.
TEST(EscapedControlBytes, ShowAsTheirPictures) {
  // Both are strings rather than C strings, because one text holds a null byte in its middle.
  struct Case {
    std::string text;
    std::string shown;
  };
  // The picture of a control byte b is U+2400 + b: escape, 0x1B, becomes U+241B, in UTF-8 the
  // bytes E2 90 9B. Delete, 0x7F, lies outside that run and has U+2421, E2 90 A1.
  const std::string esc = "\xE2\x90\x9B";
  // The length 12 is given because a plain literal would end at its null byte: three words of
  // three letters and three control bytes. The literals are split after a hexadecimal escape since
  // a following b or d would be read as one more digit of it.
  const Case cases[] = {
      {"\x1B[31mred\x1B[0m", esc + "[31mred" + esc + "[0m"},
      {std::string("nul\0bel\x07"
                   "del\x7F",
                   12),
       "nul\xE2\x90\x80"
       "bel\xE2\x90\x87"
       "del\xE2\x90\xA1"},
      {"\x01\x1F", "\xE2\x90\x81\xE2\x90\x9F"},
      {"a\tb\rc\r\nd", "a\tb\rc<BR>d"},
      {"a tab\tafter sixteen bytes\x1B", "a tab\tafter sixteen bytes" + esc},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\x08",
       "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
       "\xE2\x90\x88"},
  };
  testsupport::TempDir dir;
  const std::string path = dir.File("controls.htm");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    {
      OpenOptions options;
      options.title = c.text.c_str();
      HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), options));
      ASSERT_TRUE(
          log.BeginTable(1, c.text.c_str(), 1, 100, TableAlign::Center));
      // The same text goes through both row paths: first as a column text, in the white row 0,
      // then as a cell given with the call, in the grey row 1.
      ASSERT_TRUE(log.SetColumnText(0, c.text));
      ASSERT_TRUE(log.WriteRow());
      const std::string_view text = c.text;
      ASSERT_TRUE(log.WriteRow(&text, 1));
    }
    // Titles show a line break as a space, so the expected cell text is reused with each BR
    // replaced. Every pass removes one, which ends the loop.
    std::string title = c.shown;
    for (std::size_t at; (at = title.find("<BR>")) != std::string::npos;) {
      title.replace(at, 4, " ");
    }
    const std::string written = ReadFile(path);
    EXPECT_NE(written.find("<TD BGCOLOR=\"#FFFFFF\">" + c.shown + " \n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<TD BGCOLOR=\"#F0F0F0\">" + c.shown + " \n"),
              std::string::npos)
        << "both row paths show the pictures";
    if (c.text.find('\0') == std::string::npos) {  // a C string's end
      EXPECT_NE(written.find("<TITLE>" + title + "</TITLE>"),
                std::string::npos);
      EXPECT_NE(written.find("<FONT size=\"5\">" + c.shown + "</FONT>"),
                std::string::npos);
    }
    // Every picture begins with the bytes E2 90 and no input contains them, so finding none shows
    // that the function replaced no control byte.
    EXPECT_EQ(tablelog::EscapeHtml(c.text).find("\xE2\x90"), std::string::npos);
  }
}

}  // namespace
