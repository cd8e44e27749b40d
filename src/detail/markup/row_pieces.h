#ifndef TABLELOG_DETAIL_MARKUP_ROW_PIECES_H_
#define TABLELOG_DETAIL_MARKUP_ROW_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/text/short_copy.h"

// The pieces of a row that both of its composers write, the flat pass
// (plain_row.h) and RowComposer: each is written here once, so that a row
// reads the same whichever composer made it.

namespace tablelog::detail {

// The most characters "%06X" writes of a 32-bit colour.
inline constexpr std::size_t kColorTextMax = 8;

// Characters "%06X" writes for `value`: at least six.
constexpr int HexDigits(std::uint32_t value) noexcept {
  return value > 0xFFFFFFF ? 8 : value > 0xFFFFFF ? 7 : 6;
}

// The two upper-case hexadecimal digits of each byte, in the byte's order.
inline constexpr char kHexPairs[] =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
    "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
    "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
    "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
    "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
    "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
    "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

// Writes `value` as "%06X" does, upper-case and at least six digits, a byte
// (two digits) at a time; returns the end. A composed row's colour is
// written again in place (RowComposer::Recolor), so it is inline.
inline char* WriteColorDigits(std::uint32_t value, char* out) noexcept {
  const int digits = HexDigits(value);
  char* digit = out + digits;
  for (int i = 0; i < 3; ++i, value >>= 8) {
    digit -= 2;
    std::memcpy(digit, kHexPairs + 2 * std::size_t(value & 0xFF), 2);
  }
  if (digits == 7) *--digit = kHexPairs[2 * std::size_t(value) + 1];
  if (digits == 8)
    std::memcpy(digit - 2, kHexPairs + 2 * std::size_t(value), 2);
  return out + digits;
}

// Writes a cell's head: what precedes its colour, the colour, then
// `afterColor`, Markup::kTagEnd or a font's opening
// (FontOpening::AfterColor); returns the end. The colour's digits start
// beforeColor.size() bytes past `out`. What precedes the colour is, for a
// cell of a row that shows no widths, Markup::kDataHead or kHeaderHead
// (WritePlainCellHead); for a spanning row's one cell, its SpanHead; for a
// cell that opens with its column's head, the tag and that head. The flat
// pass makes its heads with it once for a table and colour, the general
// composer a plain or spanning row's for the row.
inline char* WriteCellHead(std::string_view beforeColor, std::uint32_t color,
                           std::string_view afterColor, char* out) noexcept {
  CopyPiece(out, beforeColor.data(), beforeColor.size());
  char* const at = WriteColorDigits(color, out + beforeColor.size());
  if (afterColor.size() == PieceLength(Markup::kTagEnd)) {
    // The tag's end alone, as most cells have it: a fixed copy.
    std::memcpy(at, afterColor.data(), PieceLength(Markup::kTagEnd));
  } else {
    CopyPiece(at, afterColor.data(), afterColor.size());
  }
  return at + afterColor.size();
}

// The head of a cell of a row that shows no widths, data or `header`; its
// colour starts kPlainColorAt bytes in.
inline constexpr std::size_t kPlainColorAt = PieceLength(Markup::kDataHead);
static_assert(PieceLength(Markup::kHeaderHead) == kPlainColorAt);
inline char* WritePlainCellHead(bool header, std::uint32_t color,
                                char* out) noexcept {
  return WriteCellHead(header ? Markup::kHeaderHead : Markup::kDataHead, color,
                       Markup::kTagEnd, out);
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_ROW_PIECES_H_
