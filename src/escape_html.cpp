#include "tablelog/escape_html.h"

#include <limits>

#include "detail/markup/html_entities.h"

namespace tablelog {

std::size_t EscapedHtmlLength(std::string_view text) noexcept {
  // No entity is longer than kLongestEntity, so a piece of that fraction of
  // the largest size has an escaped length that a size counts; only the sum
  // of the pieces can go beyond it. Any text in a 64-bit program is one
  // piece.
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kPiece = kLargest / detail::kLongestEntity;
  std::size_t length = 0;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kPiece);
    text.remove_prefix(piece.size());
    const std::size_t escaped =
        detail::EscapedLength(piece, detail::LineBreaks::AsGiven);
    if (escaped > kLargest - length) return kLargest;
    length += escaped;
  }
  return length;
}

char* WriteEscapedHtml(std::string_view text, char* out) noexcept {
  return detail::WriteEscaped(text, out, detail::LineBreaks::AsGiven);
}

}  // namespace tablelog
