#include "tablelog/detail/cell_formatter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace tablelog::detail {

namespace {

constexpr char kTagOpening[] = "<";
constexpr char kSpace[] = " ";
constexpr char kColumnSpan[] = " COLSPAN=\"";
constexpr char kQuote[] = "\"";
constexpr char kBackground[] = " BGCOLOR=\"#";
constexpr char kTagEnd[] = "\">";
constexpr char kFontSize[] = "<FONT SIZE=\"";
constexpr char kFontColor[] = "\" COLOR=\"#";
constexpr char kFontEnd[] = "</FONT>";

// The most a cell adds to its tag, width attribute, shared part and text:
// its fixed parts and a column span of up to 11 characters.
constexpr std::size_t kCellBytes = sizeof kTagOpening + sizeof kSpace +
                                   sizeof kColumnSpan + 11 + sizeof kQuote +
                                   sizeof kFontEnd;

// Appends to memory whose room was checked beforehand.
class Cursor {
 public:
  explicit Cursor(char* start) noexcept : at(start) {}

  template <std::size_t size>
  void Literal(const char (&text)[size]) noexcept {
    std::memcpy(at, text, size - 1);
    at += size - 1;
  }
  void Bytes(const char* bytes, std::size_t size) noexcept {
    std::memcpy(at, bytes, size);
    at += size;
  }
  // "%06X": upper-case, at least six digits.
  void Hex6(std::uint32_t value) noexcept {
    int digits = 6;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i) {
      at[i] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    }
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

CellFormatter::CellFormatter(const char* cellTag, RgbColor background,
                             const CellFont* cellFont) noexcept
    : tag(cellTag), tagLength(std::strlen(cellTag)), font(cellFont) {
  // The background with 8 digits, a font size of 11 characters, a font
  // colour of 8 digits and the fixed parts (less their terminators).
  static_assert(sizeof shared >= sizeof kBackground + 8 + sizeof kTagEnd +
                                     sizeof kFontSize + 11 + sizeof kFontColor +
                                     8 + sizeof kTagEnd - 5);
  Cursor out(shared);
  out.Literal(kBackground);
  out.Hex6(background.value);
  out.Literal(kTagEnd);
  if (font) {
    out.Literal(kFontSize);
    out.Decimal(font->size);
    out.Literal(kFontColor);
    out.Hex6(font->color.value);
    out.Literal(kTagEnd);
  }
  sharedLength = std::size_t(out.Position() - shared);
}

bool CellFormatter::Format(const char* widthAttribute, int columnSpan,
                           const char* text, int textLength) noexcept {
  const std::size_t widthLength =
      widthAttribute ? std::strlen(widthAttribute) : 0;
  const auto textBytes = std::size_t(textLength);
  const std::size_t most =
      kCellBytes + tagLength + widthLength + sharedLength + textBytes;
  if (textLength < 0 || most > std::size_t(INT_MAX) || !Reserve(most)) {
    length = 0;
    return false;
  }

  Cursor out(data);
  out.Literal(kTagOpening);
  out.Bytes(tag, tagLength);
  if (widthAttribute) {
    out.Literal(kSpace);
    out.Bytes(widthAttribute, widthLength);
  }
  if (columnSpan != 0) {
    out.Literal(kColumnSpan);
    out.Decimal(columnSpan);
    out.Literal(kQuote);
  }
  out.Bytes(shared, sharedLength);
  out.Bytes(text, textBytes);
  if (font) out.Literal(kFontEnd);
  length = int(out.Position() - data);
  return true;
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
