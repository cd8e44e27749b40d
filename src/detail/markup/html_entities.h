#ifndef TABLELOG_DETAIL_MARKUP_HTML_ENTITIES_H_
#define TABLELOG_DETAIL_MARKUP_HTML_ENTITIES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "detail/markup/html32_markup.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define TABLELOG_DETAIL_SSE2_SCAN 1
#endif

namespace tablelog::detail {

// What escaping makes of a line break, a line feed or a carriage return and
// line feed: left as it is (EscapeHtml), a line break of the markup (cells
// and captions, where a browser would fold it into a space), or a space (the
// title, where no markup can appear).
enum class LineBreaks { AsGiven, Markup, Space };

// Where each byte's entity is in Markup::kEntities, and the entities'
// texts, looked up rather than tested one by one: texts are scanned byte by
// byte, and most bytes need nothing.
struct EntityTable {
  static constexpr std::size_t kCount = std::size(Markup::kEntities);

  // One past the byte's entity in `texts`; zero for a byte copied as it is.
  unsigned char place[256] = {};
  std::string_view texts[1 + kCount] = {};

  constexpr EntityTable() {
    for (std::size_t i = 0; i < kCount; ++i) {
      const Entity& entity = Markup::kEntities[i];
      place[static_cast<unsigned char>(entity.byte)] =
          static_cast<unsigned char>(i + 1);
      texts[i + 1] = entity.text;
    }
  }
};
inline constexpr EntityTable kEntityTable;

// The entity that stands for `c` in escaped text, or an empty view for a
// byte that is copied unchanged.
inline std::string_view HtmlEntity(char c) noexcept {
  return kEntityTable.texts[kEntityTable.place[static_cast<unsigned char>(c)]];
}

// The control bytes that no document may hold: the C0 controls but tab,
// line feed and carriage return, and DEL. A log's escaped text shows each
// as its symbol of the Control Pictures block (U+2400 to U+241F, U+2421),
// so that a terminal's colour sequence reads as what it is.
constexpr bool IsControl(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
}

// The UTF-8 bytes of each control byte's picture, three a byte.
struct ControlPictures {
  static constexpr std::size_t kLength = 3;
  char bytes[0x22][kLength] = {};

  constexpr ControlPictures() {
    for (unsigned i = 0; i < 0x22; ++i) {
      bytes[i][0] = char(0xE2);
      bytes[i][1] = char(0x90);
      bytes[i][2] = char(0x80 + i);
    }
  }
};
inline constexpr ControlPictures kControlPictures;

// The picture of control byte `c`.
inline std::string_view ControlPicture(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return {kControlPictures.bytes[byte == 0x7F ? 0x21 : byte],
          ControlPictures::kLength};
}

// What escaping writes for a replaced byte below 0x80 other than a line
// feed.
template <bool logText>
inline std::string_view Replacement(char c) noexcept {
  if (logText && IsControl(c)) return ControlPicture(c);
  return HtmlEntity(c);
}

// In a log's text a byte of 0x80 or more starts a sequence of UTF-8, kept
// as it is where it is a character that every reader takes. Where it is
// not, it is replaced: a C1 control (U+0080 to U+009F), which no document
// may hold, by its code; each noncharacter (U+FDD0 to U+FDEF, U+nFFFE and
// U+nFFFF) and each maximal subpart of an ill-formed sequence, as the
// Unicode Standard recommends, by one U+FFFD.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The C1 controls' codes, "[U+0080]" to "[U+009F]": plain ASCII that a
// reader knows, set apart from the text by its brackets.
struct C1Codes {
  static constexpr std::size_t kLength = 8;
  char bytes[0x20][kLength] = {};

  constexpr C1Codes() {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < 0x20; ++i) {
      const char code[kLength] = {
          '[', 'U', '+', '0', '0', kHex[8 + i / 16], kHex[i % 16], ']'};
      for (std::size_t k = 0; k < kLength; ++k) bytes[i][k] = code[k];
    }
  }
};
inline constexpr C1Codes kC1Codes;

// The bytes of a text from a byte of 0x80 or more on, and what a log's
// text shows for them: `length` bytes, `kept` as they are or shown as
// `shown`.
struct NonAscii {
  std::size_t length;
  bool kept;
  std::string_view shown;
};

// Whether `byte` may follow a sequence's first byte.
constexpr bool IsContinuation(unsigned char byte) noexcept {
  return (byte & 0xC0) == 0x80;
}

// Whether the well-formed sequence of `length` bytes at `at` is a
// noncharacter: U+FDD0 to U+FDEF, or the last two of a plane.
inline bool IsNoncharacter(const unsigned char* at,
                           std::size_t length) noexcept {
  if (length == 3) {
    return at[0] == 0xEF &&
           ((at[1] == 0xB7 && at[2] >= 0x90 && at[2] <= 0xAF) ||
            (at[1] == 0xBF && at[2] >= 0xBE));
  }
  return length == 4 && (at[1] & 0x0F) == 0x0F && at[2] == 0xBF &&
         at[3] >= 0xBE;
}

// The sequence that starts at `at`, a byte of 0x80 or more before `end`:
// a well-formed one (the table of well-formed byte sequences of the
// Unicode Standard: the second byte's range depends on the first), or its
// maximal subpart, the longest start of a well-formed sequence, or one byte
// where no well-formed sequence starts with it.
inline NonAscii ReadNonAscii(const char* at, const char* end) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  const std::size_t left = std::size_t(end - at);
  const unsigned char lead = bytes[0];
  std::size_t length = 0;
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lowest = 0xA0;   // no overlong form
    if (lead == 0xED) highest = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lowest = 0x90;   // no overlong form
    if (lead == 0xF4) highest = 0x8F;  // nothing past U+10FFFF
  }
  if (length == 0 || left < 2 || bytes[1] < lowest || bytes[1] > highest) {
    return {1, false, kReplacementCharacter};
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (i == left || !IsContinuation(bytes[i])) {
      return {i, false, kReplacementCharacter};
    }
  }
  if (length == 2 && lead == 0xC2 && bytes[1] < 0xA0) {
    return {2, false, {kC1Codes.bytes[bytes[1] - 0x80], C1Codes::kLength}};
  }
  if (IsNoncharacter(bytes, length)) {
    return {length, false, kReplacementCharacter};
  }
  return {length, true, {at, length}};
}

// What a line feed becomes, its carriage return dropped where it has one.
inline std::string_view LineBreakText(LineBreaks breaks) noexcept {
  return breaks == LineBreaks::Markup ? std::string_view(Markup::kLineBreak)
                                      : " ";
}

// The longest entity, and the most bytes escaping makes of one byte, a
// line break of the markup included: what a text's length is multiplied by
// at most.
constexpr std::size_t LongestEntity() noexcept {
  std::size_t longest = 0;
  for (const Entity& entity : Markup::kEntities) {
    if (entity.text.size() > longest) longest = entity.text.size();
  }
  return longest;
}
inline constexpr std::size_t kLongestEntity = LongestEntity();
inline constexpr std::size_t kLongestReplacement =
    kLongestEntity > PieceLength(Markup::kLineBreak)
        ? kLongestEntity
        : PieceLength(Markup::kLineBreak);
static_assert(ControlPictures::kLength <= kLongestReplacement);
// A C1 control's code stands for its two bytes, a U+FFFD for one byte at
// least.
static_assert(C1Codes::kLength <= 2 * kLongestReplacement);
static_assert(kReplacementCharacter.size() <= kLongestReplacement);

// Whether escaping replaces `c`: a byte with an entity, or in a log's text
// (`logText`) also a line feed, a control byte and a byte of 0x80 or more,
// which starts a sequence that ReadNonAscii tells the rest of. EscapeHtml
// replaces only the bytes with an entity.
template <bool logText>
inline bool IsReplaced(char c) noexcept {
  return kEntityTable.place[static_cast<unsigned char>(c)] != 0 ||
         (logText &&
          (c == '\n' || IsControl(c) || static_cast<unsigned char>(c) >= 0x80));
}

// Whether the entities replace exactly the bytes of `bytes`.
constexpr bool EntitiesReplaceExactly(std::string_view bytes) noexcept {
  if (bytes.size() != std::size(Markup::kEntities)) return false;
  for (char c : bytes) {
    bool found = false;
    for (const Entity& entity : Markup::kEntities) found |= entity.byte == c;
    if (!found) return false;
  }
  return true;
}

// The word scans below test for the five bytes that have an entity, two of
// them in pairs.
static_assert(EntitiesReplaceExactly("&<>\"'"));

// Whether any of the eight bytes of `word` may be replaced: exactly the
// bytes with an entity, and in a log's text every byte below 0x20 and from
// DEL on, of which tab and carriage return are not replaced after all, nor
// the bytes of a well-formed character (IsReplaced and ReadNonAscii tell).
// A byte of x is zero exactly where (x - 0x01...) & ~x & 0x80... has a bit,
// so each test makes the bytes it looks for zero: by an exclusive or with
// them, and for '<' and '>', and for '&' and '\'', which differ in one bit
// only, after setting that bit, so that one test finds either of the pair.
// A byte below 0x20 has its high bit in x - 0x20..., whose borrows between
// bytes only follow such a byte, and one from 0x80 on in x itself.
template <bool logText>
inline bool AnyReplaced(std::uint64_t word) noexcept {
  static_assert(('<' | 0x02) == '>' && ('&' | 0x01) == '\'');
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto zeroByte = [](std::uint64_t x) {
    return (x - kOnes) & ~x & kHighs;
  };
  std::uint64_t found = zeroByte((word | (kOnes * 0x02)) ^ (kOnes * '>')) |
                        zeroByte((word | (kOnes * 0x01)) ^ (kOnes * '\'')) |
                        zeroByte(word ^ (kOnes * '"'));
  if constexpr (logText) {
    found |= (((word - kOnes * 0x20) | word) & kHighs) |
             zeroByte(word ^ (kOnes * 0x7F));
  }
  return found != 0;
}

#if defined(TABLELOG_DETAIL_SSE2_SCAN)
// A bit for each of the sixteen bytes of `bytes` that may be replaced, found
// as AnyReplaced finds them, sixteen bytes in one go.
template <bool logText>
inline int ReplacedMask(__m128i bytes) noexcept {
  const auto equal = [&](__m128i x, char c) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(c));
  };
  __m128i found =
      _mm_or_si128(equal(_mm_or_si128(bytes, _mm_set1_epi8(0x02)), '>'),
                   equal(_mm_or_si128(bytes, _mm_set1_epi8(0x01)), '\''));
  found = _mm_or_si128(found, equal(bytes, '"'));
  if constexpr (logText) {
    const __m128i belowSpace =
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    found = _mm_or_si128(found, _mm_or_si128(belowSpace, equal(bytes, 0x7F)));
    // A byte from 0x80 on has the high bit that the mask takes.
    found = _mm_or_si128(found, bytes);
  }
  return _mm_movemask_epi8(found);
}
#endif

// Whether any byte of two words may be replaced: the two words of a short
// text, which may overlap, looked at together.
template <bool logText>
inline bool AnyReplaced(std::uint64_t first, std::uint64_t second) noexcept {
#if defined(TABLELOG_DETAIL_SSE2_SCAN)
  return ReplacedMask<logText>(_mm_set_epi64x(static_cast<long long>(second),
                                              static_cast<long long>(first))) !=
         0;
#else
  return AnyReplaced<logText>(first) | AnyReplaced<logText>(second);
#endif
}

// Whether any byte of the `size` bytes at `text` may be replaced, as
// AnyReplaced tells, looked at in whole words of the text and never past
// it: a text of 4 to 16 bytes in two words that may overlap, a longer one
// sixteen bytes at a time and its last sixteen. Most texts of a log have
// nothing to replace, and this tells so in a few instructions.
template <bool logText>
inline bool MayBeReplaced(const char* text, std::size_t size) noexcept {
  if (size > 16) {
#if defined(TABLELOG_DETAIL_SSE2_SCAN)
    const auto at = [text](std::size_t i) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    };
    for (std::size_t i = 0; i + 16 < size; i += 16) {
      if (ReplacedMask<logText>(at(i)) != 0) return true;
    }
    return ReplacedMask<logText>(at(size - 16)) != 0;
#else
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, text + i, sizeof word);
      if (AnyReplaced<logText>(word)) return true;
    }
    std::memcpy(&word, text + size - 8, sizeof word);
    return AnyReplaced<logText>(word);
#endif
  }
  if (size >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, text, 8);
    std::memcpy(&tail, text + size - 8, 8);
    return AnyReplaced<logText>(head, tail);
  }
  if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    return AnyReplaced<logText>(std::uint64_t{head} |
                                (std::uint64_t{tail} << 32));
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (IsReplaced<logText>(text[i])) return true;
  }
  return false;
}

// The first byte from `at` on that is replaced, or `end`. Long texts mostly
// have none, so they are checked sixteen or eight bytes at a time; a tab or
// carriage return that a log's text keeps sends the check on past it.
template <bool logText>
inline const char* NextReplaced(const char* at, const char* end) noexcept {
#if defined(TABLELOG_DETAIL_SSE2_SCAN)
  for (; end - at >= 16; at += 16) {
    auto found = unsigned(ReplacedMask<logText>(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
    for (; found != 0; found &= found - 1) {
      const char* candidate = at + __builtin_ctz(found);
      if (IsReplaced<logText>(*candidate)) return candidate;
    }
  }
#endif
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (!AnyReplaced<logText>(word)) continue;
    for (int i = 0; i < 8; ++i) {
      if (IsReplaced<logText>(at[i])) return at + i;
    }
  }
  while (at != end && !IsReplaced<logText>(*at)) ++at;
  return at;
}

// Whether `c` is a byte of 0x80 or more, which only a log's text replaces.
template <bool logText>
constexpr bool StartsNonAscii(char c) noexcept {
  return logText && static_cast<unsigned char>(c) >= 0x80;
}

// Whether escaping changes any byte from `at` to `end`: a replaced byte
// that is not one of a well-formed character kept as it is.
template <bool logText>
inline bool ChangesAny(const char* at, const char* end) noexcept {
  for (at = NextReplaced<logText>(at, end); at != end;) {
    if (!StartsNonAscii<logText>(*at)) return true;
    const NonAscii bytes = ReadNonAscii(at, end);
    if (!bytes.kept) return true;
    at = NextReplaced<logText>(at + bytes.length, end);
  }
  return false;
}

// Whether escaping changes `text` at all.
inline bool NeedsEscaping(std::string_view text, LineBreaks breaks) noexcept {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  return breaks == LineBreaks::AsGiven ? ChangesAny<false>(begin, end)
                                       : ChangesAny<true>(begin, end);
}

template <bool logText>
inline std::size_t EscapedLengthOf(std::string_view text,
                                   std::string_view lineBreak) noexcept {
  std::size_t length = text.size();
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = NextReplaced<logText>(begin, end);
  while (at != end) {
    const char* next = at + 1;
    if (StartsNonAscii<logText>(*at)) {
      const NonAscii bytes = ReadNonAscii(at, end);
      length = length - bytes.length + bytes.shown.size();
      next = at + bytes.length;
    } else if (*at != '\n') {
      length += Replacement<logText>(*at).size() - 1;
    } else {
      length += lineBreak.size() - 1;
      if (at != begin && at[-1] == '\r') --length;
    }
    at = NextReplaced<logText>(next, end);
  }
  return length;
}

// The length of the escaped `text`. No replacement is longer than
// kLongestReplacement, a few bytes, so the sum cannot overflow for any text
// that fits in memory.
inline std::size_t EscapedLength(std::string_view text,
                                 LineBreaks breaks) noexcept {
  return breaks == LineBreaks::AsGiven
             ? EscapedLengthOf<false>(text, {})
             : EscapedLengthOf<true>(text, LineBreakText(breaks));
}

template <bool logText>
inline char* WriteEscapedOf(std::string_view text, char* out,
                            std::string_view lineBreak) noexcept {
  const char* run = text.data();
  const char* const end = run + text.size();
  const char* at = NextReplaced<logText>(run, end);
  while (at != end) {
    std::string_view replacement;
    std::size_t replaced = 1;
    const char* runEnd = at;
    if (StartsNonAscii<logText>(*at)) {
      const NonAscii bytes = ReadNonAscii(at, end);
      if (bytes.kept) {
        // A character of its own bytes: the run goes on past it.
        at = NextReplaced<logText>(at + bytes.length, end);
        continue;
      }
      replacement = bytes.shown;
      replaced = bytes.length;
    } else if (*at != '\n') {
      replacement = Replacement<logText>(*at);
    } else {
      replacement = lineBreak;
      // A carriage return before the line feed belongs to the break; it is
      // in this run, since it is never replaced itself.
      if (at != run && at[-1] == '\r') --runEnd;
    }
    std::memcpy(out, run, std::size_t(runEnd - run));
    out += runEnd - run;
    std::memcpy(out, replacement.data(), replacement.size());
    out += replacement.size();
    run = at + replaced;
    at = NextReplaced<logText>(run, end);
  }
  if (end != run) std::memcpy(out, run, std::size_t(end - run));
  return out + (end - run);
}

// Writes the escaped `text` to `out`, which has room for EscapedLength
// bytes; returns the end of what was written. Runs of bytes that need
// nothing are copied whole, well-formed characters of UTF-8 among them.
// EscapeHtml's form (AsGiven) replaces the bytes with an entity only; a
// log's text also its line breaks, control bytes, C1 controls,
// noncharacters and ill-formed UTF-8.
inline char* WriteEscaped(std::string_view text, char* out,
                          LineBreaks breaks) noexcept {
  return breaks == LineBreaks::AsGiven
             ? WriteEscapedOf<false>(text, out, {})
             : WriteEscapedOf<true>(text, out, LineBreakText(breaks));
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_HTML_ENTITIES_H_
