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

}  // namespace
