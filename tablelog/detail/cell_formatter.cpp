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

// Every fixed part of the longest form, two ints (11 characters each at
// most) and two colours (8 hex digits at most): enough for any cell besides
// its tag, width attribute and text.
constexpr std::size_t kFixedBytes =
    sizeof kTagOpening + sizeof kSpace + sizeof kColumnSpan + sizeof kQuote +
    sizeof kBackground + 2 * sizeof kTagEnd + sizeof kFontSize +
    sizeof kFontColor + sizeof kFontEnd + 2 * 11 + 2 * 8;

// Appends while knowing its room is there: the size was checked up front.
class Cursor {
 public:
  explicit Cursor(char* start) noexcept : at(start) {}

  template <std::size_t size>
  void Literal(const char (&text)[size]) noexcept {
    std::memcpy(at, text, size - 1);
    at += size - 1;
  }
  void Text(const char* text, std::size_t size) noexcept {
    std::memcpy(at, text, size);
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

bool CellFormatter::Format(const CellParts& cell) noexcept {
  const std::size_t tagLength = std::strlen(cell.tag);
  const std::size_t widthLength =
      cell.widthAttribute ? std::strlen(cell.widthAttribute) : 0;
  const auto textLength = std::size_t(cell.textLength);
  if (!Reserve(kFixedBytes + tagLength + widthLength + textLength)) {
    length = 0;
    return false;
  }

  Cursor out(data);
  out.Literal(kTagOpening);
  out.Text(cell.tag, tagLength);
  if (cell.widthAttribute) {
    out.Literal(kSpace);
    out.Text(cell.widthAttribute, widthLength);
  }
  if (cell.columnSpan != 0) {
    out.Literal(kColumnSpan);
    out.Decimal(cell.columnSpan);
    out.Literal(kQuote);
  }
  out.Literal(kBackground);
  out.Hex6(cell.background.value);
  out.Literal(kTagEnd);
  if (cell.font) {
    out.Literal(kFontSize);
    out.Decimal(cell.font->size);
    out.Literal(kFontColor);
    out.Hex6(cell.font->color.value);
    out.Literal(kTagEnd);
  }
  out.Text(cell.text, textLength);
  if (cell.font) out.Literal(kFontEnd);

  const std::size_t written = std::size_t(out.Position() - data);
  if (written > std::size_t(INT_MAX)) {
    length = 0;
    return false;
  }
  length = int(written);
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
