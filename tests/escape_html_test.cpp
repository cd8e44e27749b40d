#include "tablelog/escape_html.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
