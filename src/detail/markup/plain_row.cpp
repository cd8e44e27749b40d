#include "detail/markup/plain_row.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "detail/markup/html_entities.h"
#include "detail/markup/row_composer.h"
#include "detail/text/short_copy.h"

namespace tablelog::detail {

namespace {

[[gnu::always_inline]] inline char* Copy(char* to, const char* from,
                                         std::size_t size) noexcept {
  CopyBytes(to, from, size);
  return to + size;
}

// Escapes a text into `out`, which has room for it however much it grows:
// a short text with nothing to escape is copied in the words it is looked
// at in.
[[gnu::always_inline]] inline char* WriteEscapedCell(std::string_view text,
                                                     char* out) noexcept {
  const std::size_t size = text.size();
  if (size >= 8 && size <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&tail, text.data() + size - 8, 8);
    if (!AnyReplaced<true>(head, tail)) {
      std::memcpy(out, &head, 8);
      std::memcpy(out + size - 8, &tail, 8);
      return out + size;
    }
  }
  return WriteEscaped(text, out, LineBreaks::Markup);
}

// The texts of a plain row: given as views, as values, or the columns'.
struct GivenTexts {
  const std::string_view* texts;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    text = texts[i];
    return true;
  }
};
struct GivenValues {
  const CellValue* values;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    if (IsNumber(values[i])) return false;
    text = values[i].Text();
    return true;
  }
};
struct ColumnTexts {
  const TableColumn* columns;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    text = columns[i].Text().View();
    return true;
  }
};

// The heads of a row's cells: one for all, or one for each, drawn in a
// font.
struct SharedHead {
  const PlainRowPiece& head;
  std::size_t cellCount;
  std::size_t Total() const noexcept { return head.length * cellCount; }
};
struct OwnHeads {
  const TableColumn* columns;
  bool odd;
  std::size_t total;
  std::size_t Total() const noexcept { return total; }
};

// The one pass: the opening, then each cell's head, text and end, then the
// row's end. Each cell is checked against the room left before it is
// written, for the most bytes its text may take. A shared head is copied to
// a local first, which stores through a char pointer cannot change.
template <bool escape, typename Heads, typename Texts>
char* WriteRow(const PlainRowPiece& opening, Heads heads, Texts source,
               std::size_t textCount, std::size_t cellCount, char* out,
               std::size_t room) noexcept {
  constexpr bool kFont = std::is_same_v<Heads, OwnHeads>;
  constexpr std::size_t kEndLength = PieceLength(Markup::kRowEnd);
  constexpr std::size_t kCellEndLength =
      kFont ? PieceLength(Markup::kFontEnd) : 0;
  constexpr std::size_t kSlack =
      kFont ? FontCellHead::kRoom : PlainRowComposer::kSlack;
  constexpr std::size_t kGrowth = escape ? kLongestReplacement : 1;
  const std::size_t fixed = opening.length + heads.Total() +
                            kCellEndLength * cellCount + kEndLength + kSlack;
  if (fixed > room) return nullptr;
  std::size_t left = room - fixed;
  char shared[PlainRowPiece::kRoom];
  std::size_t sharedLength = 0;
  if constexpr (!kFont) {
    std::memcpy(shared, heads.head.text, sizeof shared);
    sharedLength = heads.head.length;
  }
  std::memcpy(out, opening.text, sizeof opening.text);
  char* at = out + opening.length;
  for (std::size_t i = 0; i < cellCount; ++i) {
    if constexpr (kFont) {
      const FontCellHead& head = heads.columns[i].FontHead(heads.odd);
      std::memcpy(at, head.text, sizeof head.text);
      at += head.length;
    } else {
      std::memcpy(at, shared, sizeof shared);
      at += sharedLength;
    }
    if (i < textCount) {
      std::string_view text;
      if (!source.Get(i, text)) return nullptr;
      if (text.size() > left / kGrowth) return nullptr;
      char* const start = at;
      if constexpr (escape) {
        at = WriteEscapedCell(text, at);
      } else {
        at = Copy(at, text.data(), text.size());
      }
      left -= std::size_t(at - start);
    }
    if constexpr (kFont) {
      // Its eight bytes, the last written over by what follows.
      std::memcpy(at, Markup::kFontEnd, sizeof Markup::kFontEnd);
      at += kCellEndLength;
    }
  }
  std::memcpy(at, Markup::kRowEnd, kEndLength);
  return at + kEndLength;
}

template <typename Heads>
char* WriteRowOf(const PlainRowPiece& opening, Heads heads, const RowCells& row,
                 const TableColumn* columns, std::size_t cellCount, char* out,
                 std::size_t room) noexcept {
  const std::size_t textCount = row.givenTexts ? row.textCount : cellCount;
  const auto write = [&](auto source) {
    return row.escape ? WriteRow<true>(opening, heads, source, textCount,
                                       cellCount, out, room)
                      : WriteRow<false>(opening, heads, source, textCount,
                                        cellCount, out, room);
  };
  if (!row.givenTexts) return write(ColumnTexts{columns});
  if (row.values != nullptr) return write(GivenValues{row.values});
  return write(GivenTexts{row.texts});
}

// A spanning row: the opening, the one cell's head and its text, and no
// row end.
template <bool escape, typename Texts>
char* WriteSpanRow(const PlainRowPiece& opening, const SpanCellHead& head,
                   Texts source, std::size_t textCount, char* out,
                   std::size_t room) noexcept {
  constexpr std::size_t kGrowth = escape ? kLongestReplacement : 1;
  const std::size_t fixed = opening.length + head.length + SpanCellHead::kRoom;
  if (fixed > room) return nullptr;
  const std::size_t left = room - fixed;
  std::memcpy(out, opening.text, sizeof opening.text);
  char* at = out + opening.length;
  std::memcpy(at, head.text, sizeof head.text);
  at += head.length;
  if (textCount == 0) return at;
  std::string_view text;
  if (!source.Get(0, text) || text.size() > left / kGrowth) return nullptr;
  if constexpr (escape) return WriteEscapedCell(text, at);
  return Copy(at, text.data(), text.size());
}

// Writes `color` as "%06X" does; returns the end.
char* WriteColor(std::uint32_t color, char* out) noexcept {
  for (int digit = HexDigits(color) - 1; digit >= 0; --digit) {
    *out++ = "0123456789ABCDEF"[(color >> (4 * digit)) & 0xF];
  }
  return out;
}

// `piece` in a room of its own, the bytes past it zeros.
template <typename Piece = PlainRowPiece>
Piece MakePiece(std::string_view piece) noexcept {
  Piece made;
  std::memcpy(made.text, piece.data(), piece.size());
  made.length = piece.size();
  return made;
}

}  // namespace

void PlainRowComposer::Make(std::string_view opening, RgbColor even,
                            RgbColor odd) noexcept {
  opening_ = MakePiece(opening);
  const RgbColor colors[2] = {even, odd};
  for (int header = 0; header < 2; ++header) {
    for (int parity = 0; parity < 2; ++parity) {
      char text[PlainRowPiece::kRoom];
      char* at = text;
      const std::string_view tag(header ? Markup::kHeaderHead
                                        : Markup::kDataHead);
      std::memcpy(at, tag.data(), tag.size());
      at += tag.size();
      at = WriteColor(colors[parity].value, at);
      std::memcpy(at, Markup::kTagEnd, PieceLength(Markup::kTagEnd));
      at += PieceLength(Markup::kTagEnd);
      heads_[header][parity] = MakePiece({text, std::size_t(at - text)});
    }
  }
}

char* PlainRowComposer::Compose(const RowCells& row, const TableColumn* columns,
                                std::size_t cellCount, bool odd, char* out,
                                std::size_t room) const noexcept {
  return WriteRowOf(opening_, SharedHead{heads_[row.header][odd], cellCount},
                    row, columns, cellCount, out, room);
}

char* PlainRowComposer::ComposeInFont(const RowCells& row,
                                      const TableColumn* columns,
                                      const FontCellHeads& heads,
                                      std::size_t cellCount, bool odd,
                                      char* out,
                                      std::size_t room) const noexcept {
  return WriteRowOf(opening_, OwnHeads{columns, odd, heads.TotalLength(odd)},
                    row, columns, cellCount, out, room);
}

void PlainRowComposer::MakeSpan(std::string_view spanHead,
                                RgbColor color) noexcept {
  char text[SpanCellHead::kRoom];
  std::memcpy(text, spanHead.data(), spanHead.size());
  char* at = WriteColor(color.value, text + spanHead.size());
  std::memcpy(at, Markup::kTagEnd, PieceLength(Markup::kTagEnd));
  at += PieceLength(Markup::kTagEnd);
  span_ = MakePiece<SpanCellHead>({text, std::size_t(at - text)});
  spanMade_ = true;
}

char* PlainRowComposer::ComposeSpan(const RowCells& row,
                                    const TableColumn* columns, char* out,
                                    std::size_t room) const noexcept {
  const auto write = [&](auto source, std::size_t textCount) {
    return row.escape ? WriteSpanRow<true>(opening_, span_, source, textCount,
                                           out, room)
                      : WriteSpanRow<false>(opening_, span_, source, textCount,
                                            out, room);
  };
  if (!row.givenTexts) return write(ColumnTexts{columns}, 1);
  if (row.values != nullptr)
    return write(GivenValues{row.values}, row.textCount);
  return write(GivenTexts{row.texts}, row.textCount);
}

bool FontCellHeads::Make(TableColumn* columns, std::size_t count, bool header,
                         const CellFont& font, std::string_view afterColor,
                         RgbColor even, RgbColor odd) noexcept {
  made_ = false;
  const std::string_view tag(header ? Markup::kHeaderTag : Markup::kDataTag);
  const RgbColor colors[2] = {even, odd};
  for (int parity = 0; parity < 2; ++parity) {
    total_[parity] = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view afterTag = columns[i].HeadAfterTag();
      char text[FontCellHead::kRoom];
      if (tag.size() + afterTag.size() + kColorTextMax + afterColor.size() >
          sizeof text) {
        return false;
      }
      char* at = text;
      std::memcpy(at, tag.data(), tag.size());
      at += tag.size();
      std::memcpy(at, afterTag.data(), afterTag.size());
      at = WriteColor(colors[parity].value, at + afterTag.size());
      std::memcpy(at, afterColor.data(), afterColor.size());
      at += afterColor.size();
      FontCellHead& head = columns[i].FontHead(parity != 0);
      head = MakePiece<FontCellHead>({text, std::size_t(at - text)});
      total_[parity] += head.length;
    }
  }
  count_ = count;
  header_ = header;
  size_ = font.size;
  color_ = font.color.value;
  made_ = true;
  return true;
}

}  // namespace tablelog::detail
