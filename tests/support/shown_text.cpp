#include "support/shown_text.h"

#include <cstdio>

namespace testsupport {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The code point of the UTF-8 character that is all of `bytes`, or -1
// where they are not one well-formed character: its bits, taken as the
// first byte's count of leading ones says, and no overlong form, surrogate
// or code point past U+10FFFF.
long CodePoint(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  std::size_t length = 0;
  while (length < 5 && (byte(0) & (0x80u >> length)) != 0) ++length;
  if (length < 2 || length > 4 || bytes.size() != length) return -1;
  long code = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF) return -1;
  if (code >= 0xD800 && code <= 0xDFFF) return -1;
  return code;
}

// Whether `bytes` start some well-formed character: some byte after them,
// and continuation bytes after that, make one.
bool StartsCharacter(std::string_view bytes) {
  if (bytes.size() == 1) {
    for (int second = 0x80; second <= 0xBF; ++second) {
      if (StartsCharacter(std::string(bytes) + char(second))) return true;
    }
    return false;
  }
  for (std::string whole(bytes); whole.size() <= 4; whole += '\x80') {
    if (CodePoint(whole) >= 0) return true;
  }
  return false;
}

}  // namespace

std::string ShownNonAscii(std::string_view text, std::size_t at,
                          std::size_t& taken) {
  for (std::size_t length = 4; length >= 2; --length) {
    const long code = CodePoint(text.substr(at, length));
    if (code < 0) continue;
    taken = length;
    if (code <= 0x9F) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "[U+%04lX]", code);
      return shown;
    }
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) {
      return kReplacement;
    }
    return std::string(text.substr(at, length));
  }
  taken = 1;
  while (taken < 3 && at + taken < text.size() &&
         StartsCharacter(text.substr(at, taken + 1))) {
    ++taken;
  }
  return kReplacement;
}

std::string ShownUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    std::size_t taken = 0;
    out += ShownNonAscii(text, i, taken);
    i += taken;
  }
  return out;
}

}  // namespace testsupport
