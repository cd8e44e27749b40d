#ifndef TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_
#define TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/markup/number_text.h"
#include "detail/markup/table_column.h"
#include "tablelog/cell_value.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// The rows most logs write: cells that show no width, font, alignment or
// style, so that every cell of a row opens with the same head, and that
// head is one of four: a data or header cell in the document's even or odd
// colour. They are made once, when the document's colours are set, and a
// row is then composed in one flat pass of copies.
class PlainCellHeads {
 public:
  PlainCellHeads() noexcept { Make(0xFFFFFF, 0xF0F0F0); }
  PlainCellHeads(const PlainCellHeads&) = delete;
  PlainCellHeads& operator=(const PlainCellHeads&) = delete;

  // Makes the heads of cells drawn in `even` and in `odd`.
  void Make(RgbColor even, RgbColor odd) noexcept;
  // Markup::kDataHead or kHeaderHead, the colour, then Markup::kTagEnd.
  std::string_view Head(bool header, bool odd) const noexcept {
    const Piece& piece = heads_[header][odd];
    return {piece.text, piece.length};
  }

  static constexpr std::size_t kMaxLength = PieceLength(Markup::kDataHead) +
                                            kColorTextMax +
                                            PieceLength(Markup::kTagEnd);

 private:
  struct Piece {
    char text[kMaxLength];
    std::size_t length;
  };
  Piece heads_[2][2];
};

// A plain row as ComposePlainRow reads it. Its cells show the texts of
// `columns`, or else `textCount` of `values`, or else of `texts`, the rest
// of its `cellCount` cells empty.
struct PlainRow {
  std::string_view opening;  // the row's opening
  std::string_view head;     // of every cell
  const std::string_view* texts = nullptr;
  const CellValue* values = nullptr;
  const TableColumn* columns = nullptr;
  std::size_t textCount = 0;
  std::size_t cellCount = 0;
  // Texts are written escaped, each line break as Markup::kLineBreak.
  bool escape = false;
};

// Composes `row` into `out` in one pass, if it takes at most `room` bytes;
// returns the end of the row, or null, with any bytes of `out` written
// over, if it does not, or if a value is a number, which the row's writer
// composes as any other row.
char* ComposePlainRow(const PlainRow& row, char* out,
                      std::size_t room) noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_
