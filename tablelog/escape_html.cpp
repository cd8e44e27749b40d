#include "tablelog/escape_html.h"

#include <new>
#include <stdexcept>

namespace tablelog {

namespace {

// The entity for a byte that must be escaped, or an empty view.
std::string_view Entity(char c) noexcept {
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

// Bytes the escaped text needs beyond `text` itself; no entity is longer
// than six bytes, so the sum cannot overflow for any text that fits.
std::size_t ExtraLength(std::string_view text) noexcept {
  std::size_t extra = 0;
  for (char c : text) {
    const std::size_t entity = Entity(c).size();
    if (entity != 0) extra += entity - 1;
  }
  return extra;
}

// Appends without allocating: `out` has room for everything.
void AppendEntities(std::string_view text, std::string& out) noexcept {
  for (char c : text) {
    const std::string_view entity = Entity(c);
    if (entity.empty()) {
      out.push_back(c);
    } else {
      out.append(entity);
    }
  }
}

}  // namespace

bool AppendEscapedHtml(std::string_view text, std::string& out) noexcept {
  const std::size_t room = out.max_size() - out.size();
  const std::size_t extra = ExtraLength(text);
  if (text.size() > room || extra > room - text.size()) return false;
  try {
    out.reserve(out.size() + text.size() + extra);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  AppendEntities(text, out);
  return true;
}

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  if (!AppendEscapedHtml(text, escaped)) throw std::bad_alloc();
  return escaped;
}

}  // namespace tablelog
