#include "tablelog/escape_html.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

using tablelog::AppendEscapedHtml;
using tablelog::EscapeHtml;

namespace {

using namespace std::string_literals;

TEST(EscapeHtml, ReplacesTheFiveSpecialCharactersOnly) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"&", "&amp;"},
      {"<>", "&lt;&gt;"},
      {"\"'", "&quot;&#39;"},
      {"<script>alert(\"x\")</script>",
       "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},  // escaping twice is visible, not undone
      {"a\0<\xff\n"s, "a\0&lt;\xff\n"s},  // other bytes pass unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeHtml(c.text), c.escaped);
    std::string out = "kept:";
    EXPECT_TRUE(AppendEscapedHtml(c.text, out));
    EXPECT_EQ(out, "kept:" + c.escaped);
  }
}

// Texts are searched eight bytes at a time: each special character at every
// place of a word, after whole words of plain bytes too, among bytes on
// either side of it that need nothing.
TEST(EscapeHtml, FindsEachSpecialCharacterAtEveryPlaceOfAWord) {
  const std::pair<char, std::string> entities[] = {
      {'&', "&amp;"},  {'<', "&lt;"},   {'>', "&gt;"},
      {'"', "&quot;"}, {'\'', "&#39;"},
  };
  for (const auto& [special, entity] : entities) {
    for (std::size_t before = 0; before <= 24; ++before) {
      SCOPED_TRACE(testing::Message() << special << " after " << before);
      const std::string plain(before, 'p');
      const std::string after(24 - before, 'q');
      EXPECT_EQ(EscapeHtml(plain + special + after), plain + entity + after);
    }
  }
}

// Escaping a string into itself: the text views the string that grows, so
// the escape is of the text as it was, whether or not the string moves.
TEST(EscapeHtml, TextMayViewTheStringItIsAppendedTo) {
  for (const std::string& start :
       {"<&>"s, std::string(40, '<'), "a<b" + std::string(1000, '"')}) {
    SCOPED_TRACE(start.substr(0, 20));
    std::string out = start;
    const std::string expected = start + EscapeHtml(start);
    EXPECT_TRUE(AppendEscapedHtml(out, out));
    EXPECT_EQ(out, expected);
    out = start;
    EXPECT_TRUE(AppendEscapedHtml(std::string_view(out).substr(1, 2), out));
    EXPECT_EQ(out, start + EscapeHtml(start.substr(1, 2)));
  }
}

}  // namespace
