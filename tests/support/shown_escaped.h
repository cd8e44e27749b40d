#ifndef TABLELOG_TESTS_SUPPORT_SHOWN_ESCAPED_H_
#define TABLELOG_TESTS_SUPPORT_SHOWN_ESCAPED_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "support/shown_text.h"
#include "tablelog/escape_html.h"

namespace testsupport {

// The tests' model of a log's escaped text with line breaks of the markup:
// entities as EscapeHtml writes them, each line feed (with a carriage
// return before it or not) as <BR>, each control byte but tab and carriage
// return as its picture, U+2400 on (DEL's U+2421), and the bytes from 0x80
// on as ShownNonAscii says.
inline std::string ShownEscaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      std::size_t taken = 0;
      out += ShownNonAscii(text, i, taken);
      i += taken - 1;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      continue;  // the line feed writes the break
    } else if (byte == '\n') {
      out += "<BR>";
    } else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
      out += "\xE2\x90";
      out += char(byte == 0x7F ? 0xA1 : 0x80 + byte);
    } else {
      out += tablelog::EscapeHtml(std::string_view(&text[i], 1));
    }
  }
  return out;
}

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_SHOWN_ESCAPED_H_
