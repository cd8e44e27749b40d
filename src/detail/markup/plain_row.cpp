#include "detail/markup/plain_row.h"

#include <cstdint>
#include <cstring>

#include "detail/markup/html_entities.h"
#include "detail/markup/row_composer.h"

namespace tablelog::detail {

namespace {

// Copies up to 16 bytes in two fixed-size copies that may overlap: most
// texts of a cell are short, and a memcpy of unknown length would be a call.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from,
                                             std::size_t size) noexcept {
  if (size >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

[[gnu::always_inline]] inline char* Copy(char* to, const char* from,
                                         std::size_t size) noexcept {
  if (size <= 16) {
    CopyShort(to, from, size);
  } else {
    std::memcpy(to, from, size);
  }
  return to + size;
}

// A head or an opening: its length is the same for every row, so the
// branch taken here is always foreseen.
[[gnu::always_inline]] inline char* CopyPiece(char* to,
                                              std::string_view piece) noexcept {
  const std::size_t size = piece.size();
  if (size >= 16 && size <= 32) {
    char first[16];
    char last[16];
    std::memcpy(first, piece.data(), 16);
    std::memcpy(last, piece.data() + size - 16, 16);
    std::memcpy(to, first, 16);
    std::memcpy(to + size - 16, last, 16);
    return to + size;
  }
  return Copy(to, piece.data(), size);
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

// The one pass: the opening, then each cell's head and text, then the end.
// Each cell is checked against the room left before it is written, for the
// most bytes its text may take.
template <bool escape, typename Texts>
char* WriteRow(const PlainRow& row, Texts source, char* out,
               std::size_t room) noexcept {
  constexpr std::size_t kEndLength = PieceLength(Markup::kRowEnd);
  constexpr std::size_t kGrowth = escape ? kLongestReplacement : 1;
  const std::string_view head = row.head;
  const std::size_t textCount = row.textCount;
  const std::size_t cellCount = row.cellCount;
  const std::size_t fixed =
      row.opening.size() + kEndLength + head.size() * cellCount;
  if (fixed > room) return nullptr;
  std::size_t left = room - fixed;
  char* at = CopyPiece(out, row.opening);
  for (std::size_t i = 0; i < cellCount; ++i) {
    at = CopyPiece(at, head);
    if (i >= textCount) continue;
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
  std::memcpy(at, Markup::kRowEnd, kEndLength);
  return at + kEndLength;
}

template <typename Texts>
char* WriteRowOf(const PlainRow& row, Texts source, char* out,
                 std::size_t room) noexcept {
  return row.escape ? WriteRow<true>(row, source, out, room)
                    : WriteRow<false>(row, source, out, room);
}

}  // namespace

void PlainCellHeads::Make(RgbColor even, RgbColor odd) noexcept {
  const RgbColor colors[2] = {even, odd};
  for (int header = 0; header < 2; ++header) {
    for (int parity = 0; parity < 2; ++parity) {
      Piece& piece = heads_[header][parity];
      char* at = piece.text;
      const std::string_view tag(header ? Markup::kHeaderHead
                                        : Markup::kDataHead);
      std::memcpy(at, tag.data(), tag.size());
      at += tag.size();
      const std::uint32_t color = colors[parity].value;
      const int digits = HexDigits(color);
      for (int digit = digits - 1; digit >= 0; --digit) {
        *at++ = "0123456789ABCDEF"[(color >> (4 * digit)) & 0xF];
      }
      std::memcpy(at, Markup::kTagEnd, PieceLength(Markup::kTagEnd));
      at += PieceLength(Markup::kTagEnd);
      piece.length = std::size_t(at - piece.text);
    }
  }
}

char* ComposePlainRow(const PlainRow& row, char* out,
                      std::size_t room) noexcept {
  if (row.columns != nullptr) {
    return WriteRowOf(row, ColumnTexts{row.columns}, out, room);
  }
  if (row.values != nullptr) {
    return WriteRowOf(row, GivenValues{row.values}, out, room);
  }
  return WriteRowOf(row, GivenTexts{row.texts}, out, room);
}

}  // namespace tablelog::detail
