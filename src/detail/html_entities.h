#ifndef TABLELOG_DETAIL_HTML_ENTITIES_H_
#define TABLELOG_DETAIL_HTML_ENTITIES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The longest entity HtmlEntity gives, "&quot;".
inline constexpr std::size_t kLongestEntity = 6;

// The bytes that HtmlEntity replaces.
inline constexpr unsigned char kEscapedChars[] = {'&', '<', '>', '"', '\''};

// Whether a byte has an entity, looked up rather than tested five times:
// texts are scanned byte by byte, and most bytes need nothing.
struct EscapedBytes {
  bool escaped[256] = {};

  constexpr EscapedBytes() {
    for (unsigned char c : kEscapedChars) escaped[c] = true;
  }
};
inline constexpr EscapedBytes kEscapedBytes;

inline bool IsEscaped(char c) noexcept {
  return kEscapedBytes.escaped[static_cast<unsigned char>(c)];
}

// Whether any of the eight bytes of `word` may have an entity. The five
// bytes fall in two groups that one mask each brings to one value: " # & '
// (0x22, 0x23, 0x26, 0x27) with bits 0 and 2 cleared are 0x22, and < >
// (0x3C, 0x3E) with bit 1 cleared are 0x3C; only '#' comes along needlessly.
// A byte of `word` equal to such a value becomes zero after the exclusive
// or, and (x - 0x01...) & ~x & 0x80... is nonzero exactly when some byte of
// x is zero.
inline bool MayBeEscaped(std::uint64_t word) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t quotes = (word & (kOnes * 0xFA)) ^ (kOnes * 0x22);
  const std::uint64_t angles = (word & (kOnes * 0xFD)) ^ (kOnes * 0x3C);
  return (((quotes - kOnes) & ~quotes) | ((angles - kOnes) & ~angles)) & kHighs;
}

// The first of the `count` bytes at `at`, at most eight, that has an entity,
// or null.
inline const char* FirstEscaped(const char* at, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    if (IsEscaped(at[i])) return at + i;
  }
  return nullptr;
}

// The first byte from `at` on that has an entity, or `end`. Texts mostly
// have none, so they are looked at eight bytes at a time, the last few bytes
// too, as a word padded with bytes that need none; only a word that may
// hold one is looked at byte by byte.
inline const char* NextEscaped(const char* at, const char* end) noexcept {
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (!MayBeEscaped(word)) continue;
    if (const char* found = FirstEscaped(at, 8)) return found;
  }
  if (at == end) return end;
  const std::size_t rest = std::size_t(end - at);
  std::uint64_t word = 0x0101010101010101 * std::uint64_t('a');
  std::memcpy(&word, at, rest);
  if (!MayBeEscaped(word)) return end;
  const char* found = FirstEscaped(at, rest);
  return found != nullptr ? found : end;
}

// Bytes the escaped `text` needs beyond `text` itself; no entity is longer
// than six bytes, so the sum cannot overflow for any text that fits.
inline std::size_t EscapeExtraLength(std::string_view text) noexcept {
  std::size_t extra = 0;
  const char* const end = text.data() + text.size();
  for (const char* at = NextEscaped(text.data(), end); at != end;
       at = NextEscaped(at + 1, end)) {
    extra += HtmlEntity(*at).size() - 1;
  }
  return extra;
}

// Writes the escaped `text` to `out`, which has room for it; returns the
// end of what was written. Runs of bytes without an entity are copied
// whole.
inline char* WriteEscaped(std::string_view text, char* out) noexcept {
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* at = NextEscaped(run, end); at != end;
       at = NextEscaped(run, end)) {
    std::memcpy(out, run, std::size_t(at - run));
    out += at - run;
    const std::string_view entity = HtmlEntity(*at);
    std::memcpy(out, entity.data(), entity.size());
    out += entity.size();
    run = at + 1;
  }
  if (end != run) std::memcpy(out, run, std::size_t(end - run));
  return out + (end - run);
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_HTML_ENTITIES_H_
