#ifndef TABLELOG_DETAIL_MARKUP_PLAIN_ROW_PASS_H_
#define TABLELOG_DETAIL_MARKUP_PLAIN_ROW_PASS_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "detail/markup/html32_markup.h"
#include "detail/markup/html_entities.h"
#include "detail/markup/number_text.h"
#include "detail/markup/row_composer.h"
#include "detail/markup/row_piece.h"
#include "detail/markup/row_pieces.h"
#include "detail/markup/table_column.h"
#include "detail/text/short_copy.h"
#include "tablelog/cell_value.h"

// The one flat pass of a plain row, in a header of its own so that the
// row's writer inlines it: for a row of a few short cells, a call costs
// about what one cell does. The general composer writes its plain rows
// with it too (ExactHead), in a highlight or colour of their own and with
// their numbers.

namespace tablelog::detail::flat_pass {

[[gnu::always_inline]] inline char* Copy(char* to, const char* from,
                                         std::size_t size) noexcept {
  CopyBytes(to, from, size);
  return to + size;
}

// WriteEscapedCell's way for a text of other than 8 to 16 bytes, or with
// something to escape: out of line, so that the cell loops keep their
// registers for the texts most cells have.
[[gnu::noinline]] inline char* WriteOtherEscapedCell(std::string_view text,
                                                     char* out) noexcept {
  const std::size_t size = text.size();
  if (MayBeReplaced<true>(text.data(), size)) {
    return WriteEscaped(text, out, LineBreaks::Markup);
  }
  if (size > 16 && size <= 32) {
    // Two copies of 16 bytes that may overlap, as CopyShort's of 8: here,
    // out of line, not in CopyBytes, whose every inlined copy it made
    // longer (30 instructions a row of three 10-byte texts).
    char head[16];
    char tail[16];
    std::memcpy(head, text.data(), 16);
    std::memcpy(tail, text.data() + size - 16, 16);
    std::memcpy(out, head, 16);
    std::memcpy(out + size - 16, tail, 16);
    return out + size;
  }
  return Copy(out, text.data(), size);
}

// Escapes a text into `out`, which has room for it however much it grows:
// a text with nothing to escape, as most are, is copied whole, one of 8 to
// 16 bytes in the words it is looked at in.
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
  return WriteOtherEscapedCell(text, out);
}

// The texts of a plain row: given as views, as values, or the columns'.
// Only GivenCells holds numbers (kNumbers), written as WriteNumber writes
// them; GivenValues turns a row with a number down.
struct GivenTexts {
  static constexpr bool kNumbers = false;
  const std::string_view* texts;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    text = texts[i];
    return true;
  }
};
struct GivenValues {
  static constexpr bool kNumbers = false;
  const CellValue* values;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    if (IsNumber(values[i])) return false;
    text = values[i].Text();
    return true;
  }
};
struct ColumnTexts {
  static constexpr bool kNumbers = false;
  const TableColumn* columns;
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    text = columns[i].Text().View();
    return true;
  }
};
struct GivenCells {
  static constexpr bool kNumbers = true;
  const CellValue* values;
  const CellValue* Number(std::size_t i) const noexcept {
    return IsNumber(values[i]) ? &values[i] : nullptr;
  }
  bool Get(std::size_t i, std::string_view& text) const noexcept {
    text = values[i].Text();
    return true;
  }
};

// Cell `i`'s number, where `source` holds numbers and it is one.
template <typename Texts>
[[gnu::always_inline]] inline const CellValue* NumberOf(
    const Texts& source, std::size_t i) noexcept {
  if constexpr (Texts::kNumbers) {
    return source.Number(i);
  } else {
    return nullptr;
  }
}

// Writes `number` at `out` if its text takes at most `left` bytes; returns
// the end, or null.
inline char* WriteNumberWithin(const CellValue& number, char* out,
                               std::size_t left) noexcept {
  if (left >= kNumberTextMax) return WriteNumber(number, out);
  char digits[kNumberTextMax];
  const std::size_t size = std::size_t(WriteNumber(number, digits) - digits);
  if (size > left) return nullptr;
  std::memcpy(out, digits, size);
  return out + size;
}

// The heads of a row's cells: one for all, or one for each, drawn in a
// font. Each piece is copied whole (kWholeCopies), with the slack that
// takes past the row; ExactHead's row is copied to its exact bytes, for
// memory that has none.
struct SharedHead {
  static constexpr bool kOwnHeads = false;
  static constexpr bool kInFont = false;
  static constexpr bool kWholeCopies = true;
  const PlainRowPiece& head;
  std::size_t cellCount;
  std::size_t Total() const noexcept { return head.length * cellCount; }
};
// `head` is WritePlainCellHead's: where each cell's colour begins,
// counted from the row's start, goes to `colorAt` unless it is null.
struct ExactHead {
  static constexpr bool kOwnHeads = false;
  static constexpr bool kInFont = false;
  static constexpr bool kWholeCopies = false;
  static constexpr bool kNumberHeads = false;
  const PlainRowPiece& head;
  std::size_t cellCount;
  std::size_t* colorAt;
  std::size_t Total() const noexcept { return head.length * cellCount; }
};
// The same for a row of values of which `numbers` are numbers that stand
// right: each of those opens with `number`, whose colour begins
// `numberColorAt` bytes in.
struct ExactNumberHeads {
  static constexpr bool kOwnHeads = false;
  static constexpr bool kInFont = false;
  static constexpr bool kWholeCopies = false;
  static constexpr bool kNumberHeads = true;
  const PlainRowPiece& head;
  std::size_t cellCount;
  std::size_t* colorAt;
  const FontCellHead& number;
  std::size_t numberColorAt;
  const CellValue* values;
  std::size_t numbers;
  std::size_t Total() const noexcept {
    return head.length * (cellCount - numbers) + number.length * numbers;
  }
};
struct OwnHeads {
  static constexpr bool kOwnHeads = true;
  static constexpr bool kInFont = true;
  static constexpr bool kWholeCopies = true;
  static constexpr std::size_t kHeadRoom = FontCellHead::kRoom;
  const TableColumn* columns;
  bool odd;
  std::size_t total;
  std::size_t Total() const noexcept { return total; }
  const FontCellHead& HeadOf(std::size_t i) const noexcept {
    return columns[i].FontHead(odd);
  }
};
// Each column's head of its own, not in a font: a table whose columns have
// alignments of their own (AlignedCellHeads).
template <typename Table>
struct ColumnHeads {
  static constexpr bool kOwnHeads = true;
  static constexpr bool kInFont = false;
  static constexpr bool kWholeCopies = true;
  static constexpr std::size_t kHeadRoom = AlignedCellHead::kRoom;
  const Table& heads;
  bool header;
  bool odd;
  std::size_t Total() const noexcept { return heads.TotalLength(header, odd); }
  const AlignedCellHead& HeadOf(std::size_t i) const noexcept {
    return heads.Head(i, header, odd);
  }
};

// Copies the `size` bytes of a cell's head of PlainRowPiece::kRoom bytes
// at most, and nothing past them.
[[gnu::always_inline]] inline void CopyHead(
    char* to, const char (&head)[PlainRowPiece::kRoom],
    std::size_t size) noexcept {
  static_assert(PlainRowPiece::kRoom <= 32);
  if (size >= 16) {
    Copy16(to, head);
    Copy16(to + size - 16, head + size - 16);
  } else {
    CopyShort(to, head, size);
  }
}

// A number's head, and where its colour begins, of ExactNumberHeads.
template <typename Heads>
[[gnu::always_inline]] inline std::size_t NumberColorAt(
    const Heads& heads) noexcept {
  if constexpr (Heads::kNumberHeads) {
    return heads.numberColorAt;
  } else {
    return 0;
  }
}
template <typename Heads>
[[gnu::always_inline]] inline char* CopyNumberHead(const Heads& heads,
                                                   char* out) noexcept {
  if constexpr (Heads::kNumberHeads) {
    CopyPiece(out, heads.number.text, heads.number.length);
    return out + heads.number.length;
  } else {
    return out;
  }
}

// A row's opening: a ready-made piece, copied whole, or its exact bytes.
[[gnu::always_inline]] inline std::size_t LengthOf(
    const PlainRowPiece& opening) noexcept {
  return opening.length;
}
[[gnu::always_inline]] inline std::size_t LengthOf(
    std::string_view opening) noexcept {
  return opening.size();
}
[[gnu::always_inline]] inline char* WriteOpening(const PlainRowPiece& opening,
                                                 char* out) noexcept {
  std::memcpy(out, opening.text, sizeof opening.text);
  return out + opening.length;
}
[[gnu::always_inline]] inline char* WriteOpening(std::string_view opening,
                                                 char* out) noexcept {
  CopyPiece(out, opening.data(), opening.size());
  return out + opening.size();
}

// Whether a text of `size` bytes may be written in `left` bytes, for the
// most it may grow to: how a row of whole copies decides each cell.
template <bool escape>
[[gnu::always_inline]] inline bool MayTake(std::size_t size,
                                           std::size_t left) noexcept {
  return size <= left / (escape ? kLongestReplacement : 1);
}

// The room of each head of its own that `Heads` copies whole.
template <typename Heads>
constexpr std::size_t HeadRoom() noexcept {
  if constexpr (Heads::kOwnHeads) {
    return Heads::kHeadRoom;
  } else {
    return 0;
  }
}

// The one pass: the opening, then each cell's head, text and end, then the
// row's end. Each cell is checked against the room left before it is
// written, for the most bytes its text may take; a row copied to its exact
// bytes (ExactHead), which has no slack, for what it takes where that is
// more than the room left. A shared head is copied to a local first, which
// stores through a char pointer cannot change.
template <bool escape, typename Opening, typename Heads, typename Texts>
char* WriteRow(const Opening& opening, Heads heads, Texts source,
               std::size_t textCount, std::size_t cellCount, char* out,
               std::size_t room) noexcept {
  constexpr bool kOwn = Heads::kOwnHeads;
  constexpr bool kFont = Heads::kInFont;
  constexpr bool kWhole = Heads::kWholeCopies;
  static_assert(kWhole || !kFont, "a font's end is copied whole");
  constexpr std::size_t kEndLength = PieceLength(Markup::kRowEnd);
  constexpr std::size_t kCellEndLength =
      kFont ? PieceLength(Markup::kFontEnd) : 0;
  constexpr std::size_t kSlack = !kWhole ? 0
                                 : kOwn  ? HeadRoom<Heads>()
                                         : PlainRowPiece::kRoom;
  const std::size_t fixed = LengthOf(opening) + heads.Total() +
                            kCellEndLength * cellCount + kEndLength + kSlack;
  if (fixed > room) return nullptr;
  std::size_t left = room - fixed;
  char shared[PlainRowPiece::kRoom];
  std::size_t sharedLength = 0;
  if constexpr (!kOwn) {
    std::memcpy(shared, heads.head.text, sizeof shared);
    sharedLength = heads.head.length;
  }
  char* at = WriteOpening(opening, out);
  for (std::size_t i = 0; i < cellCount; ++i) {
    if constexpr (kOwn) {
      const auto& head = heads.HeadOf(i);
      std::memcpy(at, head.text, sizeof head.text);
      at += head.length;
    } else if constexpr (kWhole) {
      std::memcpy(at, shared, sizeof shared);
      at += sharedLength;
    } else {
      bool number = false;
      if constexpr (Heads::kNumberHeads) {
        number = i < textCount && IsNumber(heads.values[i]);
      }
      if (heads.colorAt != nullptr) {
        heads.colorAt[i] = std::size_t(at - out) +
                           (number ? NumberColorAt(heads) : kPlainColorAt);
      }
      if (number) {
        at = CopyNumberHead(heads, at);
      } else {
        CopyHead(at, shared, sharedLength);
        at += sharedLength;
      }
    }
    if (i < textCount) {
      char* const start = at;
      if (const CellValue* number = NumberOf(source, i)) {
        at = WriteNumberWithin(*number, at, left);
        if (at == nullptr) return nullptr;
      } else {
        std::string_view text;
        if (!source.Get(i, text)) return nullptr;
        if (!MayTake<escape>(text.size(), left)) {
          // Written to its exact bytes, a row is not turned down for what
          // its text may grow to, but for what it does.
          bool fits = false;
          if constexpr (!kWhole && escape) {
            fits = EscapedLength(text, LineBreaks::Markup) <= left;
          }
          if (!fits) return nullptr;
        }
        if constexpr (escape) {
          at = WriteEscapedCell(text, at);
        } else {
          at = Copy(at, text.data(), text.size());
        }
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

// The bytes WriteRow<escape> writes of a row of whole copies and no font
// from `source`, whose opening takes `opening` bytes, whose heads take
// `heads` bytes together and `slack` past the row, in `room`: each cell
// decided as WriteRow decides it, without writing; 0 where WriteRow turns
// the row down. A row is so measured before it has a place to be written
// in, and written there after.
template <bool escape, typename Texts>
std::size_t MeasureRow(std::size_t opening, std::size_t heads,
                       std::size_t slack, Texts source, std::size_t textCount,
                       std::size_t room) noexcept {
  static_assert(!Texts::kNumbers, "a number's cell is not measured here");
  constexpr std::size_t kEndLength = PieceLength(Markup::kRowEnd);
  std::size_t total = opening + heads + kEndLength;
  if (total + slack > room) return 0;
  std::size_t left = room - total - slack;
  for (std::size_t i = 0; i < textCount; ++i) {
    std::string_view text;
    if (!source.Get(i, text) || !MayTake<escape>(text.size(), left)) return 0;
    std::size_t bytes = text.size();
    if constexpr (escape) {
      if (MayBeReplaced<true>(text.data(), text.size())) {
        bytes = EscapedLength(text, LineBreaks::Markup);
      }
    }
    left -= bytes;
    total += bytes;
  }
  return total;
}

// `Values`: the texts of a row given as values, GivenValues or GivenCells.
template <typename Values = GivenValues, typename Opening, typename Heads>
char* WriteRowOf(const Opening& opening, Heads heads, const RowCells& row,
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
  if (row.values != nullptr) return write(Values{row.values});
  return write(GivenTexts{row.texts});
}

}  // namespace tablelog::detail::flat_pass

#endif  // TABLELOG_DETAIL_MARKUP_PLAIN_ROW_PASS_H_
