#include "tablelog/detail/cell_formatter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace tablelog::detail {

namespace {

constexpr char kDataTag[] = "<TD";
constexpr char kHeaderTag[] = "<TH";
constexpr char kSpace[] = " ";
constexpr char kColumnSpan[] = " COLSPAN=\"";
constexpr char kQuote[] = "\"";
constexpr char kBackground[] = " BGCOLOR=\"#";
constexpr char kTagEnd[] = "\">";
constexpr char kFontSize[] = "<FONT SIZE=\"";
constexpr char kFontColor[] = "\" COLOR=\"#";
constexpr char kFontEnd[] = "</FONT>";

constexpr char kHexPairs[] =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
    "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
    "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
    "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
    "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
    "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
    "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

// The most a cell adds to its width attribute, shared part and text: its
// tag, fixed parts and a column span of up to 11 characters.
constexpr std::size_t kCellBytes = sizeof kDataTag + sizeof kSpace +
                                   sizeof kColumnSpan + 11 + sizeof kQuote +
                                   sizeof kFontEnd;

// Characters "%d" writes for `value`.
std::size_t DecimalLength(int value) noexcept {
  std::uint32_t magnitude =
      value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
  std::size_t length = value < 0 ? 2 : 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++length;
  }
  return length;
}

// Appends to memory whose room was checked beforehand.
class Cursor {
 public:
  explicit Cursor(char* start) noexcept : at(start) {}

  template <std::size_t size>
  void Literal(const char (&text)[size]) noexcept {
    std::memcpy(at, text, size - 1);
    at += size - 1;
  }
  // Copies the whole array, a move of known size that needs no call, but
  // keeps only its first `used` bytes: the rest is overwritten next.
  template <std::size_t size>
  void Prefix(const char (&bytes)[size], std::size_t used) noexcept {
    std::memcpy(at, bytes, size);
    at += used;
  }
  void Bytes(const char* bytes, std::size_t size) noexcept {
    std::memcpy(at, bytes, size);
    at += size;
  }
  // "%06X": upper-case, at least six digits; written a byte (two digits)
  // at a time.
  void Hex6(std::uint32_t value) noexcept {
    const int digits = value > 0xFFFFFFF ? 8 : value > 0xFFFFFF ? 7 : 6;
    char* digit = at + digits;
    for (int i = 0; i < 3; ++i, value >>= 8) {
      digit -= 2;
      std::memcpy(digit, kHexPairs + 2 * std::size_t(value & 0xFF), 2);
    }
    if (digits == 7) *--digit = kHexPairs[2 * std::size_t(value) + 1];
    if (digits == 8)
      std::memcpy(digit - 2, kHexPairs + 2 * std::size_t(value), 2);
    at += digits;
  }
  // "%d", INT_MIN included.
  void Decimal(int value) noexcept {
    if (value < 0) *at++ = '-';
    std::uint32_t magnitude =
        value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
    char digits[10];
    int count = 0;
    do {
      digits[count++] = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *at++ = digits[--count];
  }
  char* Position() const noexcept { return at; }

 private:
  char* at;
};

}  // namespace

const FontOpening& FontOpening::For(const CellFont& font) noexcept {
  if (composed && font.size == size && font.color.value == color) return *this;
  static_assert(sizeof text >= sizeof kFontSize + 11 + sizeof kFontColor + 8 +
                                   sizeof kTagEnd - 3);
  Cursor out(text);
  out.Literal(kFontSize);
  out.Decimal(font.size);
  out.Literal(kFontColor);
  out.Hex6(font.color.value);
  out.Literal(kTagEnd);
  length = std::size_t(out.Position() - text);
  size = font.size;
  color = font.color.value;
  composed = true;
  return *this;
}

CellFormatter::CellFormatter(bool header, RgbColor background,
                             const FontOpening* font) noexcept
    : tagOpening(header ? kHeaderTag : kDataTag), withFont(font != nullptr) {
  static_assert(sizeof shared >= sizeof kBackground + 8 + sizeof kTagEnd - 2 +
                                     sizeof FontOpening::text);
  Cursor out(shared);
  out.Literal(kBackground);
  out.Hex6(background.value);
  out.Literal(kTagEnd);
  if (font) out.Prefix(font->text, font->length);
  sharedLength = std::size_t(out.Position() - shared);
}

bool CellFormatter::Format(const char* widthAttribute, int columnSpan,
                           const char* text, int textLength) noexcept {
  const std::size_t widthLength =
      widthAttribute ? std::strlen(widthAttribute) : 0;
  const auto textBytes = std::size_t(textLength);
  // Most cells are far shorter than the buffer: a bound is enough for them,
  // and leaves room to copy the shared part as a whole.
  const bool roomy =
      kCellBytes + widthLength + sizeof shared + textBytes <= capacity;
  if (textLength < 0 || (!roomy && !Grow(widthAttribute != nullptr, widthLength,
                                         columnSpan, textBytes))) {
    length = 0;
    return false;
  }

  Cursor out(data);
  // Both tags have the same length.
  out.Bytes(tagOpening, sizeof kDataTag - 1);
  if (widthAttribute) {
    out.Literal(kSpace);
    out.Bytes(widthAttribute, widthLength);
  }
  if (columnSpan != 0) {
    out.Literal(kColumnSpan);
    out.Decimal(columnSpan);
    out.Literal(kQuote);
  }
  if (roomy) {
    out.Prefix(shared, sharedLength);
  } else {
    out.Bytes(shared, sharedLength);
  }
  out.Bytes(text, textBytes);
  if (withFont) out.Literal(kFontEnd);
  length = int(out.Position() - data);
  return true;
}

bool CellFormatter::Grow(bool withWidth, std::size_t widthLength,
                         int columnSpan, std::size_t textBytes) noexcept {
  // One byte more than the cell, as for a printf terminator: a cell moves to
  // the heap exactly when a line of the same length would.
  const std::size_t size =
      CellLength(withWidth, widthLength, columnSpan, textBytes);
  return size < std::size_t(INT_MAX) && Reserve(size + 1);
}

std::size_t CellFormatter::CellLength(bool withWidth, std::size_t widthLength,
                                      int columnSpan,
                                      std::size_t textBytes) const noexcept {
  std::size_t size = sizeof kDataTag - 1 + sharedLength + textBytes;
  if (withWidth) size += sizeof kSpace - 1 + widthLength;
  if (columnSpan != 0) {
    size +=
        sizeof kColumnSpan - 1 + DecimalLength(columnSpan) + sizeof kQuote - 1;
  }
  if (withFont) size += sizeof kFontEnd - 1;
  return size;
}

bool CellFormatter::Reserve(std::size_t size) noexcept {
  if (size <= capacity) return true;
  heapBytes.reset(new (std::nothrow) char[size]);
  if (!heapBytes) {
    data = inlineBytes;
    capacity = kInlineSize;
    return false;
  }
  data = heapBytes.get();
  capacity = size;
  return true;
}

}  // namespace tablelog::detail
