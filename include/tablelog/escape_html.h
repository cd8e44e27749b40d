#ifndef TABLELOG_ESCAPE_HTML_H_
#define TABLELOG_ESCAPE_HTML_H_

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "tablelog/export.h"

namespace tablelog {

// The log writes every text byte for byte, so callers may put markup in a
// cell. Text from an untrusted source goes through one of these first: they
// replace & < > " ' by &amp; &lt; &gt; &quot; &#39; (HTML 3.2 knows no
// &apos;) and copy every other byte unchanged, line feeds included. (A log
// opened with escapeTexts escapes its texts the same way and also writes each
// line break of a cell or caption as <BR>, of the title as a space, and each
// control byte but tab, line feed and carriage return as its symbol of the
// Control Pictures block, ESC as U+241B, each C1 control as its code,
// "[U+0085]", and each noncharacter and each maximal subpart of bytes that
// are no UTF-8 as U+FFFD. These functions copy all those bytes unchanged.)
//
// The library itself only measures and writes into memory it is given; the
// strings are grown here, in the program's own code, so that a program
// linking tablelog as a DLL allocates and frees every string with its own
// operator new and delete.

// The length of the escaped `text`, or the largest std::size_t when that
// length is beyond what a std::size_t can count.
TABLELOG_API std::size_t EscapedHtmlLength(std::string_view text) noexcept;

// Writes the escaped `text` to `out`, which has room for
// EscapedHtmlLength(text) bytes and does not overlap `text`; returns the end
// of what was written. Writes no terminating NUL.
TABLELOG_API char* WriteEscapedHtml(std::string_view text, char* out) noexcept;

// Appends the escaped `text` to `out`; `text` may view `out` itself. False,
// with `out` unchanged, when memory runs out; never throws.
inline bool AppendEscapedHtml(std::string_view text,
                              std::string& out) noexcept {
  const std::size_t start = out.size();
  const std::size_t length = EscapedHtmlLength(text);
  if (length > out.max_size() - start) return false;
  // Growing `out` may move a text that lies inside it: it is found again
  // by its offset.
  const std::less_equal<const char*> notAfter;
  const bool inOut = !text.empty() && notAfter(out.data(), text.data()) &&
                     notAfter(text.data() + text.size(), out.data() + start);
  const std::size_t offset = inOut ? std::size_t(text.data() - out.data()) : 0;
  try {
    out.resize(start + length);
  } catch (...) {  // std::bad_alloc, std::length_error
    return false;
  }
  if (inOut) text = std::string_view(out.data() + offset, text.size());
  // The text lies before `start`, so writing after it reads it unchanged.
  WriteEscapedHtml(text, out.data() + start);
  return true;
}

// Returns the escaped `text`. Like any std::string operation, throws
// std::bad_alloc when memory runs out; use AppendEscapedHtml where nothing
// may throw.
inline std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  if (!AppendEscapedHtml(text, escaped)) throw std::bad_alloc();
  return escaped;
}

}  // namespace tablelog

#endif  // TABLELOG_ESCAPE_HTML_H_
