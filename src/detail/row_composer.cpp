#include "detail/row_composer.h"

#include <algorithm>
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
    if (size <= 16) {
      Small(bytes, size);
    } else {
      std::memcpy(at, bytes, size);
    }
    at += size;
  }
  void Text(std::string_view text) noexcept { Bytes(text.data(), text.size()); }
  // "%06X": upper-case, at least six digits; written a byte (two digits)
  // at a time.
  void Hex6(std::uint32_t value) noexcept {
    const int digits = HexDigits(value);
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
  // A colour made once for every cell of a row. Its eight bytes are stored
  // whatever its length, which is cheaper than a copy of the exact length:
  // the bytes past its digits are written over by the cell's next bytes,
  // the two of kTagEnd at least.
  void Color(const char (&digits)[8], int length) noexcept {
    std::memcpy(at, digits, sizeof digits);
    at += length;
  }
  char* Position() const noexcept { return at; }
  // Moves on to `end`, after bytes written at Position by someone else.
  void Skip(char* end) noexcept { at = end; }
  // Copies a text of at most 16 bytes that escaping leaves as it is, looked
  // at in the words it is copied with; false, writing nothing, for any
  // other.
  bool ShortWithoutEntity(std::string_view text) noexcept {
    const std::size_t size = text.size();
    if (size > 16) return false;
    if (size >= 8) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + size - 8, 8);
      if (AnyReplaced<true>(head) || AnyReplaced<true>(tail)) return false;
      std::memcpy(at, &head, 8);
      std::memcpy(at + size - 8, &tail, 8);
    } else {
      std::uint64_t word = 0x0101010101010101 * std::uint64_t('a');
      if (size != 0) std::memcpy(&word, text.data(), size);
      if (AnyReplaced<true>(word)) return false;
      Small(text.data(), size);
    }
    at += size;
    return true;
  }

 private:
  // Copies up to 16 bytes in two fixed-size copies that may overlap,
  // without the call of a memcpy of unknown length: most texts of a cell
  // are short. Nothing past the `size` bytes is written.
  void Small(const char* bytes, std::size_t size) noexcept {
    if (size >= 8) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, bytes, 8);
      std::memcpy(&tail, bytes + size - 8, 8);
      std::memcpy(at, &head, 8);
      std::memcpy(at + size - 8, &tail, 8);
    } else if (size >= 4) {
      std::uint32_t head;
      std::uint32_t tail;
      std::memcpy(&head, bytes, 4);
      std::memcpy(&tail, bytes + size - 4, 4);
      std::memcpy(at, &head, 4);
      std::memcpy(at + size - 4, &tail, 4);
    } else {
      for (std::size_t i = 0; i < size; ++i) at[i] = bytes[i];
    }
  }
  char* at;
};

// The cells of a row, one at a time. It holds copies of the row's fields,
// not the row itself: a row is composed with stores through a char
// pointer, which may alias anything in memory, so every field read through
// a reference would be read again after every store.
class CellSource {
 public:
  explicit CellSource(const RowCells& row) noexcept
      : span(row.span),
        showWidths(row.font != nullptr || row.span),
        escape(row.escape),
        givenTexts(row.givenTexts),
        columnCount(row.columnCount),
        columns(row.columns),
        texts(row.texts),
        values(row.values),
        textCount(row.textCount) {}

  std::size_t Count() const noexcept {
    return span ? 1 : std::size_t(columnCount);
  }
  // A cell's text, or its number where `number` is set.
  struct Content {
    std::string_view text;
    const CellValue* number = nullptr;
  };
  Content At(std::size_t i) const noexcept {
    if (!givenTexts) return {columns[i].text.View()};
    if (i >= textCount) return {};
    if (values == nullptr) return {texts[i]};
    const CellValue& value = values[i];
    if (IsNumber(value)) return {{}, &value};
    return {value.Text()};
  }
  // The width attribute; empty without columns. Only cells drawn with a font
  // and spanning cells show it, each with a space before it.
  std::string_view Width(std::size_t i) const noexcept {
    return columns != nullptr ? columns[i].Width() : std::string_view();
  }
  // The bytes of the cell's text.
  std::size_t TextLength(const Content& cell) const noexcept {
    if (cell.number != nullptr) {
      char digits[kNumberTextMax];
      return std::size_t(WriteNumber(*cell.number, digits) - digits);
    }
    return escape ? EscapedLength(cell.text, LineBreaks::Markup)
                  : cell.text.size();
  }
  // As many bytes as the cell's text can take, counted without looking at
  // it: escaped, a byte grows at most to an entity.
  std::size_t TextLengthAtMost(const Content& cell) const noexcept {
    if (cell.number != nullptr) return kNumberTextMax;
    if (!escape) return cell.text.size();
    return cell.text.size() > SIZE_MAX / kLongestReplacement
               ? SIZE_MAX
               : cell.text.size() * kLongestReplacement;
  }
  // Numbers hold nothing to escape.
  void WriteText(Cursor& out, const Content& cell) const noexcept {
    if (cell.number != nullptr) {
      out.Skip(WriteNumber(*cell.number, out.Position()));
    } else if (!escape) {
      out.Bytes(cell.text.data(), cell.text.size());
    } else if (!out.ShortWithoutEntity(cell.text)) {
      out.Skip(WriteEscaped(cell.text, out.Position(), LineBreaks::Markup));
    }
  }

  const bool span;
  const bool showWidths;
  const bool escape;

 private:
  // What escaping makes of one byte at most: "&quot;" (a line break, "<BR>",
  // is shorter).
  static constexpr std::size_t kLongestReplacement = 6;

  const bool givenTexts;
  const int columnCount;
  const TableColumn* const columns;
  const std::string_view* const texts;
  const CellValue* const values;
  const std::size_t textCount;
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

int HexDigits(std::uint32_t value) noexcept {
  return value > 0xFFFFFFF ? 8 : value > 0xFFFFFF ? 7 : 6;
}

namespace {

// What every cell of a row shares, worked out once a row.
struct CellPlan {
  CellPlan(const RowCells& row, RgbColor background) noexcept
      : cells(row),
        columnCount(row.columnCount),
        tag(row.header ? kHeaderTag : kDataTag),
        font(row.font != nullptr ? row.font->Text() : std::string_view()) {
    colorLength = HexDigits(background.value);
    const std::size_t span = row.span ? Length(kColumnSpan) +
                                            DecimalLength(row.columnCount) +
                                            Length(kQuote)
                                      : 0;
    fixed = Length(kDataTag) + span + Length(kBackground) +
            std::size_t(colorLength) + Length(kTagEnd) + font.size() +
            (font.empty() ? 0 : Length(kFontEnd)) +
            (cells.showWidths ? Length(kSpace) : 0);
    ends = Length(kRowOpening) + (row.span ? 0 : Length(kRowEnd));
  }

  // Makes the colour's text, which only writing the row needs.
  void MakeColor(RgbColor background) noexcept {
    Cursor(color).Hex6(background.value);
  }

  // The bytes of cell `i`.
  std::size_t CellBytes(std::size_t i,
                        const CellSource::Content& cell) const noexcept {
    std::size_t bytes = fixed;
    Add(bytes, cells.TextLength(cell));
    if (cells.showWidths) Add(bytes, cells.Width(i).size());
    return bytes;
  }
  // As many bytes as cell `i` can take, counted without looking at its
  // text.
  std::size_t CellBytesAtMost(std::size_t i,
                              const CellSource::Content& cell) const noexcept {
    std::size_t bytes = fixed;
    Add(bytes, cells.TextLengthAtMost(cell));
    if (cells.showWidths) Add(bytes, cells.Width(i).size());
    return bytes;
  }

  CellSource cells;
  int columnCount;  // what a spanning cell spans
  const char* tag;
  std::string_view font;
  char color[8] = {};
  int colorLength = 0;
  std::size_t fixed = 0;  // bytes of every cell but its text and width
  std::size_t ends = 0;   // of the row's opening and end
};

// The cells of the row most rows are: no width attributes, so no font, and
// no colour places to note, the texts written as given or escaped. Written
// apart from the others because they are the hot path, with as little to
// decide per cell as can be: what the loop reads is copied to locals first,
// which stores through a char pointer cannot change. Returns the end of the
// cells, or null if they take more than `left` bytes.
template <bool escape>
char* WritePlainCells(const CellPlan& plan, char* out,
                      std::size_t left) noexcept {
  const CellSource cells = plan.cells;
  const char* const tag = plan.tag;
  const std::size_t fixed = plan.fixed;
  char color[sizeof plan.color];
  std::memcpy(color, plan.color, sizeof color);
  const int colorLength = plan.colorLength;
  Cursor at(out);
  for (std::size_t i = 0, count = cells.Count(); i < count; ++i) {
    const CellSource::Content cell = cells.At(i);
    if (escape || cell.number != nullptr) {
      // Looked at once, as it is written, where the room left holds it
      // however it grows; only otherwise counted first.
      if (plan.CellBytesAtMost(i, cell) > left &&
          plan.CellBytes(i, cell) > left) {
        return nullptr;
      }
    } else if (cell.text.size() > left || fixed > left - cell.text.size()) {
      return nullptr;
    }
    char* const start = at.Position();
    at.Bytes(tag, Length(kDataTag));
    at.Literal(kBackground);
    at.Color(color, colorLength);
    at.Literal(kTagEnd);
    cells.WriteText(at, cell);
    left -= std::size_t(at.Position() - start);
  }
  return at.Position();
}

// Every other row's cells, as WritePlainCells; the place of each cell's
// colour goes to `colorAt` unless it is null, counted from `row`.
char* WriteCells(const CellPlan& plan, char* out, std::size_t left,
                 const char* row, std::size_t* colorAt) noexcept {
  const CellSource cells = plan.cells;
  Cursor at(out);
  for (std::size_t i = 0, count = cells.Count(); i < count; ++i) {
    const CellSource::Content cell = cells.At(i);
    // A text to escape is looked at once, as it is written, where the room
    // left holds it however it grows; only otherwise is it counted first.
    if (plan.CellBytesAtMost(i, cell) > left &&
        plan.CellBytes(i, cell) > left) {
      return nullptr;
    }
    const char* const start = at.Position();
    at.Bytes(plan.tag, Length(kDataTag));
    if (cells.showWidths) {
      at.Literal(kSpace);
      at.Text(cells.Width(i));
    }
    if (cells.span) {
      at.Literal(kColumnSpan);
      at.Decimal(plan.columnCount);
      at.Literal(kQuote);
    }
    at.Literal(kBackground);
    if (colorAt != nullptr) colorAt[i] = std::size_t(at.Position() - row);
    at.Color(plan.color, plan.colorLength);
    at.Literal(kTagEnd);
    at.Text(plan.font);
    cells.WriteText(at, cell);
    if (!plan.font.empty()) at.Literal(kFontEnd);
    left -= std::size_t(at.Position() - start);
  }
  return at.Position();
}

// Writes the row to `out`, and where each cell's colour begins to `colorAt`
// unless it is null; returns the end of the row, or null if it takes more
// than `room` bytes.
char* WriteRow(const RowCells& row, RgbColor background, char* out,
               std::size_t room, std::size_t* colorAt) noexcept {
  CellPlan plan(row, background);
  if (plan.ends > room) return nullptr;
  plan.MakeColor(background);
  std::memcpy(out, kRowOpening, Length(kRowOpening));
  char* const cells = out + Length(kRowOpening);
  const bool plain = !plan.cells.showWidths && colorAt == nullptr;
  char* const end =
      !plain ? WriteCells(plan, cells, room - plan.ends, out, colorAt)
      : plan.cells.escape
          ? WritePlainCells<true>(plan, cells, room - plan.ends)
          : WritePlainCells<false>(plan, cells, room - plan.ends);
  if (end == nullptr) return nullptr;
  if (plan.cells.span) return end;
  std::memcpy(end, kRowEnd, Length(kRowEnd));
  return end + Length(kRowEnd);
}

}  // namespace

std::size_t RowComposer::Measure(const RowCells& row,
                                 RgbColor background) noexcept {
  const CellPlan plan(row, background);
  std::size_t total = plan.ends;
  for (std::size_t i = 0, count = plan.cells.Count(); i < count; ++i) {
    Add(total, plan.CellBytes(i, plan.cells.At(i)));
  }
  return total;
}

bool RowComposer::FitsInline(const RowCells& row, std::size_t bytes) noexcept {
  return bytes <= kInlineBytes && CellSource(row).Count() <= kInlineCells;
}

void RowComposer::ComposeAt(const RowCells& row, RgbColor background,
                            char* out) noexcept {
  WriteRow(row, background, out, SIZE_MAX, nullptr);
}

char* RowComposer::ComposeWithin(const RowCells& row, RgbColor background,
                                 char* out, std::size_t room) noexcept {
  if (CellSource(row).Count() > kInlineCells) return nullptr;
  return WriteRow(row, background, out, std::min(room, kInlineBytes), nullptr);
}

bool RowComposer::Compose(const RowCells& row, RgbColor background) noexcept {
  const std::size_t total = Measure(row, background);
  const std::size_t count = CellSource(row).Count();
  if (!Reserve(total, count)) {
    size = 0;
    cellCount = 0;
    return false;
  }
  size = std::size_t(WriteRow(row, background, data, total, slots) - data);
  cellCount = count;
  color = background.value;
  colorDigits = HexDigits(background.value);
  return true;
}

bool RowComposer::Recolor(RgbColor background) noexcept {
  if (background.value == color) return true;
  if (HexDigits(background.value) != colorDigits) return false;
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
