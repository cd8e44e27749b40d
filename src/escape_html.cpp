#include "tablelog/escape_html.h"

#include <functional>
#include <new>
#include <stdexcept>

#include "detail/html_entities.h"

namespace tablelog {

namespace {

// True when `text` lies inside `out`'s characters, which growing `out`
// would move or free.
bool Views(std::string_view text, const std::string& out) noexcept {
  const std::less_equal<const char*> notAfter;
  const char* begin = out.data();
  return !text.empty() && notAfter(begin, text.data()) &&
         notAfter(text.data() + text.size(), begin + out.size());
}

}  // namespace

bool AppendEscapedHtml(std::string_view text, std::string& out) noexcept {
  const std::size_t room = out.max_size() - out.size();
  const std::size_t length =
      detail::EscapedLength(text, detail::LineBreaks::AsGiven);
  if (length > room) return false;
  // Escaping a string in place: remember where the text starts, since
  // making room may move it.
  const bool inPlace = Views(text, out);
  const std::size_t offset =
      inPlace ? std::size_t(text.data() - out.data()) : 0;
  const std::size_t start = out.size();
  try {
    out.resize(start + length);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (inPlace) text = std::string_view(out.data() + offset, text.size());
  // The text lies before `start`, so writing after it reads it unchanged.
  detail::WriteEscaped(text, out.data() + start, detail::LineBreaks::AsGiven);
  return true;
}

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  if (!AppendEscapedHtml(text, escaped)) throw std::bad_alloc();
  return escaped;
}

}  // namespace tablelog
