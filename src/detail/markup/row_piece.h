#ifndef TABLELOG_DETAIL_MARKUP_ROW_PIECE_H_
#define TABLELOG_DETAIL_MARKUP_ROW_PIECE_H_

#include <cstddef>

namespace tablelog::detail {

// A ready-made piece of a row, kept in `room` bytes so that it is copied
// whole: a copy of a length fixed at compile time costs less than one of
// the piece's own length, and the bytes past its end are written over by
// what follows it.
template <std::size_t room>
struct RowPiece {
  static constexpr std::size_t kRoom = room;
  char text[kRoom] = {};
  std::size_t length = 0;
};

// A row's opening, or the head of a cell without a width.
using PlainRowPiece = RowPiece<32>;
// The head of a cell in a font: its tag, its column's width attribute, its
// colour and the font's opening.
using FontCellHead = RowPiece<96>;
// The head of a cell of a column that stands as it says: its tag, its
// column's alignment, its colour and the tag's end.
using AlignedCellHead = RowPiece<48>;
// The head of a spanning row's one cell in the document's spanning colour:
// the table's span head (SpanHead), the colour and the tag's end.
using SpanCellHead = RowPiece<128>;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_ROW_PIECE_H_
