// Escaped texts hold only characters that every reader takes, in every
// place a text goes: C1 controls shown by their codes, noncharacters and
// ill-formed UTF-8 as U+FFFD, well-formed characters as they are; and a
// document of the caller's markup keeps its bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/log_test.h"
#include "tablelog/html_log.h"

using tablelog::CellFont;
using tablelog::ColumnStyle;
using tablelog::HtmlLog;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string text;
  std::string shown;
};

// Texts of no markup, line break or tab, so that what they show is itself
// a text that escaping keeps.
const Case kCases[] = {
    {"C0 and DEL", "esc\x1B[31m del\x7F",
     "esc\xE2\x90\x9B[31m del\xE2\x90\xA1"},
    {"C1 controls",
     "nel\xC2\x85 csi\xC2\x9B"
     "31m pad\xC2\x80",
     "nel[U+0085] csi[U+009B]31m pad[U+0080]"},
    {"noncharacters",
     "nc\xEF\xB7\x90\xEF\xBF\xBE\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF",
     "nc" + kFffd + kFffd + kFffd + kFffd},
    {"overlong forms", "ov\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\x80",
     "ov" + kFffd + kFffd + kFffd + kFffd + kFffd + kFffd + kFffd + kFffd +
         kFffd},
    {"surrogates", "sg\xED\xA0\x80\xED\xBF\xBF",
     "sg" + kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},
    {"truncated at the end", "tr\xF0\x9F\x98", "tr" + kFffd},
    {"truncated inside", "ti\xE2\x82x\xF1\x80\x80y",
     "ti" + kFffd + "x" + kFffd + "y"},
    {"continuation bytes alone", "cb\x80\xBF\xC3\xA9\xA9",
     "cb" + kFffd + kFffd + "\xC3\xA9" + kFffd},
    {"past U+10FFFF", "pm\xF4\x90\x80\x80\xF8\xFF",
     "pm" + kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},
    {"valid characters",
     "ok caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD "
     "\xEF\xBF\xBD",
     "ok caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD "
     "\xEF\xBF\xBD"},
};

// The places a text of a document goes, each once: the title, two
// captions, a row of given values and one of views (the flat pass), column
// texts in a font, a row in a highlight and one in a font of its own, a
// spanning row, a row with a number (the general composer), and a
// preformatted column.
constexpr std::size_t kPlaces = 1 + 2 + 2 + 2 + 2 + 2 + 2 + 1 + 1 + 2;

std::string DocumentOf(const std::string& text, OpenOptions options) {
  testsupport::TempDir dir;
  const std::string path = dir.File("utf8.htm");
  options.title = text;
  const CellFont font(0x204080, 2);
  RowStyle inFont;
  inFont.font = &font;
  RowStyle span;
  span.kind = RowKind::Span;
  const std::string_view views[] = {text, text};
  HtmlLog log;
  EXPECT_TRUE(log.Open(path.c_str(), options));
  EXPECT_TRUE(log.BeginTable(2, text, 1, 100, TableAlign::Center));
  EXPECT_TRUE(log.WriteRow({text, text}));
  EXPECT_TRUE(log.WriteRow(views, 2));
  EXPECT_TRUE(log.SetColumnText(0, text) && log.SetColumnText(1, text));
  EXPECT_TRUE(log.WriteRow(&font));
  log.HighlightNextRow(0xFF0000);
  EXPECT_TRUE(log.WriteRow({text, text}));
  EXPECT_TRUE(log.WriteRow({text, text}, inFont));
  EXPECT_TRUE(log.WriteRow({text}, span));
  EXPECT_TRUE(log.WriteRow({text, 12}));
  EXPECT_TRUE(log.BeginTable(2, text, 1, 100, TableAlign::Left));
  EXPECT_TRUE(log.SetColumnStyle(0, ColumnStyle::Preformatted));
  EXPECT_TRUE(log.WriteRow({text, text}));
  EXPECT_TRUE(log.Close());
  return testsupport::ReadFile(path);
}

std::size_t Count(const std::string& document, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = document.find(text); at != std::string::npos;
       at = document.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Each text's document, both locks, is byte for byte the document of what
// it shows, which holds it in every place.
TEST(EscapedUtf8, ShowsInEveryPlaceAsEveryReaderTakesIt) {
  for (const Case& c : kCases) {
    for (const bool threadSafe : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (threadSafe ? ", locked" : ""));
      OpenOptions options;
      options.threadSafe = threadSafe;
      const std::string document = DocumentOf(c.text, options);
      EXPECT_EQ(document, DocumentOf(c.shown, options));
      EXPECT_EQ(Count(document, c.shown), kPlaces) << document;
    }
  }
}

// Without escaping, the caller's bytes are the caller's markup: every byte
// of each text in every place.
TEST(EscapedUtf8, UnescapedDocumentsKeepEveryByte) {
  OpenOptions options = testsupport::FirstDocumentOptions();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Count(DocumentOf(c.text, options), c.text), kPlaces);
  }
}

}  // namespace
