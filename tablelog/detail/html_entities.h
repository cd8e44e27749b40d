#ifndef TABLELOG_DETAIL_HTML_ENTITIES_H_
#define TABLELOG_DETAIL_HTML_ENTITIES_H_

#include <cstddef>
#include <string_view>

namespace tablelog::detail {

// The entity that stands for `c` in escaped text, or an empty view for a
// byte that is copied unchanged. HTML 3.2 knows no &apos;.
inline std::string_view HtmlEntity(char c) noexcept {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

// Bytes the escaped `text` needs beyond `text` itself; no entity is longer
// than six bytes, so the sum cannot overflow for any text that fits.
inline std::size_t EscapeExtraLength(std::string_view text) noexcept {
  std::size_t extra = 0;
  for (char c : text) {
    const std::size_t entity = HtmlEntity(c).size();
    if (entity != 0) extra += entity - 1;
  }
  return extra;
}

// Writes the escaped `text` to `out`, which has room for it; returns the
// end of what was written.
inline char* WriteEscaped(std::string_view text, char* out) noexcept {
  for (char c : text) {
    const std::string_view entity = HtmlEntity(c);
    if (entity.empty()) {
      *out++ = c;
    } else {
      for (char e : entity) *out++ = e;
    }
  }
  return out;
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_HTML_ENTITIES_H_
