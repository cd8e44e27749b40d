#include "detail/row_composer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "detail/html_entities.h"
#include "detail/number_text.h"

namespace tablelog::detail {

namespace {

constexpr char kRowOpening[] = "<TR ALIGN=\"CENTER\">";
constexpr char kRowEnd[] = " \n";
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

template <std::size_t size>
constexpr std::size_t Length(const char (&)[size]) noexcept {
  return size - 1;
}

constexpr char kHexPairs[] =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
    "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
    "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
    "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
    "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
    "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
    "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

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

// Characters "%06X" writes for `value`.
int HexLength(std::uint32_t value) noexcept {
  return value > 0xFFFFFFF ? 8 : value > 0xFFFFFF ? 7 : 6;
}

// Adds to a byte count, saturating instead of wrapping around.
void Add(std::size_t& total, std::size_t bytes) noexcept {
  total = bytes > SIZE_MAX - total ? SIZE_MAX : total + bytes;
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
  void Bytes(const char* bytes, std::size_t size) noexcept {
    if (size != 0) std::memcpy(at, bytes, size);  // bytes may be null then
    at += size;
  }
  // "%06X": upper-case, at least six digits; written a byte (two digits)
  // at a time.
  void Hex6(std::uint32_t value) noexcept {
    const int digits = HexLength(value);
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
  // Moves on to `end`, after bytes written at Position by someone else.
  void Skip(char* end) noexcept { at = end; }

 private:
  char* at;
};

// The cells of a row, one at a time.
class CellSource {
 public:
  explicit CellSource(const RowCells& row) noexcept : row(row) {}

  std::size_t Count() const noexcept {
    return row.span ? 1 : std::size_t(row.columnCount);
  }
  // A cell's text, or its number where `number` is set.
  struct Content {
    std::string_view text;
    const CellValue* number = nullptr;
  };
  Content At(std::size_t i) const noexcept {
    if (!row.givenTexts) return {row.columns[i].text.View()};
    if (i >= row.textCount) return {};
    if (row.values == nullptr) return {row.texts[i]};
    const CellValue& value = row.values[i];
    if (IsNumber(value)) return {{}, &value};
    return {value.Text()};
  }
  // The width attribute, or null where the cell has none: only cells drawn
  // with a font and spanning cells show it.
  const char* Width(std::size_t i) const noexcept {
    if (row.font == nullptr && !row.span) return nullptr;
    return row.columns != nullptr ? row.columns[i].widthAttribute : "";
  }
  // The bytes of the cell's text; for a number, the most it can take.
  std::size_t TextLength(const Content& cell) const noexcept {
    if (cell.number != nullptr) return kNumberTextMax;
    return row.escape ? EscapedLength(cell.text, LineBreaks::Markup)
                      : cell.text.size();
  }
  // Numbers hold nothing to escape.
  void WriteText(Cursor& out, const Content& cell) const noexcept {
    if (cell.number != nullptr) {
      out.Skip(WriteNumber(*cell.number, out.Position()));
    } else if (row.escape) {
      out.Skip(WriteEscaped(cell.text, out.Position(), LineBreaks::Markup));
    } else {
      out.Bytes(cell.text.data(), cell.text.size());
    }
  }

 private:
  const RowCells& row;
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

bool RowComposer::Compose(const RowCells& row, RgbColor background) noexcept {
  const CellSource cells(row);
  const std::size_t count = cells.Count();
  const int digits = HexLength(background.value);
  const std::string_view font =
      row.font != nullptr ? row.font->Text() : std::string_view();
  const std::size_t span = row.span ? Length(kColumnSpan) +
                                          DecimalLength(row.columnCount) +
                                          Length(kQuote)
                                    : 0;
  // Every cell has its tag, background and font; then each its own parts.
  const std::size_t fixed = Length(kDataTag) + span + Length(kBackground) +
                            std::size_t(digits) + Length(kTagEnd) +
                            font.size() + (font.empty() ? 0 : Length(kFontEnd));
  std::size_t total = Length(kRowOpening) + (row.span ? 0 : Length(kRowEnd));
  for (std::size_t i = 0; i < count; ++i) {
    Add(total, fixed + cells.TextLength(cells.At(i)));
    if (const char* width = cells.Width(i)) {
      Add(total, Length(kSpace) + std::strlen(width));
    }
  }
  if (!Reserve(total, count)) {
    size = 0;
    cellCount = 0;
    return false;
  }

  Cursor out(data);
  out.Literal(kRowOpening);
  const char* tag = row.header ? kHeaderTag : kDataTag;
  for (std::size_t i = 0; i < count; ++i) {
    out.Bytes(tag, Length(kDataTag));
    if (const char* width = cells.Width(i)) {
      out.Literal(kSpace);
      out.Bytes(width, std::strlen(width));
    }
    if (row.span) {
      out.Literal(kColumnSpan);
      out.Decimal(row.columnCount);
      out.Literal(kQuote);
    }
    out.Literal(kBackground);
    slots[i] = std::size_t(out.Position() - data);
    out.Hex6(background.value);
    out.Literal(kTagEnd);
    out.Bytes(font.data(), font.size());
    cells.WriteText(out, cells.At(i));
    if (!font.empty()) out.Literal(kFontEnd);
  }
  if (!row.span) out.Literal(kRowEnd);
  size = std::size_t(out.Position() - data);
  cellCount = count;
  color = background.value;
  colorDigits = digits;
  return true;
}

bool RowComposer::Recolor(RgbColor background) noexcept {
  if (background.value == color) return true;
  if (HexLength(background.value) != colorDigits) return false;
  color = background.value;
  for (std::size_t i = 0; i < cellCount; ++i) {
    Cursor(data + slots[i]).Hex6(background.value);
  }
  return true;
}

bool RowComposer::Reserve(std::size_t bytes, std::size_t cells) noexcept {
  if (bytes == SIZE_MAX) return false;  // saturated: no such row fits
  if (bytes > kInlineBytes && bytes > heapBytesSize) {
    heapBytes.reset(new (std::nothrow) char[bytes]);
    heapBytesSize = heapBytes ? bytes : 0;
    if (!heapBytes) return false;
  }
  if (cells > kInlineCells && cells > heapSlotsSize) {
    heapSlots.reset(new (std::nothrow) std::size_t[cells]);
    heapSlotsSize = heapSlots ? cells : 0;
    if (!heapSlots) return false;
  }
  data = bytes > kInlineBytes ? heapBytes.get() : inlineBytes;
  slots = cells > kInlineCells ? heapSlots.get() : inlineSlots;
  return true;
}

}  // namespace tablelog::detail
