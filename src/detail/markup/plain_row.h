#ifndef TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_
#define TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/markup/number_text.h"
#include "detail/markup/plain_row_pass.h"
#include "detail/markup/row_composer.h"
#include "detail/markup/row_piece.h"
#include "detail/markup/row_pieces.h"
#include "detail/markup/table_column.h"
#include "tablelog/cell_font.h"
#include "tablelog/cell_value.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// The heads of a table's cells drawn in one font, data or header, one for
// each column in each of the document's two row colours, kept in the
// columns: made when a row in a font finds the table, the font or the kind
// of row changed since the last, or the log's colours, so that most rows
// in a font copy them whole.
class FontCellHeads {
 public:
  FontCellHeads() noexcept = default;
  FontCellHeads(const FontCellHeads&) = delete;
  FontCellHeads& operator=(const FontCellHeads&) = delete;

  // Whether the heads are those of `header` rows of `count` columns in
  // `font` since the last Forget.
  bool AreFor(const CellFont& font, bool header,
              std::size_t count) const noexcept {
    return made_ && font.size == size_ && font.color.value == color_ &&
           header == header_ && count == count_;
  }
  // Makes the heads of the `count` `columns` (TableColumn::FontHead) for
  // `header` rows drawn in `font`, whose opening after the colour is
  // `afterColor`, in `even` and `odd`. False, holding none, where a head
  // does not fit a FontCellHead.
  bool Make(TableColumn* columns, std::size_t count, bool header,
            const CellFont& font, std::string_view afterColor, RgbColor even,
            RgbColor odd) noexcept;
  // After a change of the table's columns or the log's colours.
  void Forget() noexcept { made_ = false; }

  // The bytes of the heads of a row in the `odd` or even colour together.
  std::size_t TotalLength(bool odd) const noexcept { return total_[odd]; }

 private:
  std::size_t count_ = 0;
  std::size_t total_[2] = {};
  bool made_ = false;
  bool header_ = false;
  int size_ = 0;
  std::uint32_t color_ = 0;
};

// The heads of the cells of a table whose columns have alignments of their
// own and no style: for each column the data and the header head in each of
// the document's two row colours, the tag's name, the column's head without
// its width (TableColumn::HeadAfterTagName), the colour and Markup::kTagEnd.
// Made when the table's columns change, so that a plain row of such a table
// is composed in the flat pass as any plain row; rows past the gate read
// them while they hold the gate from closing.
class AlignedCellHeads {
 public:
  AlignedCellHeads() noexcept = default;
  AlignedCellHeads(const AlignedCellHeads&) = delete;
  AlignedCellHeads& operator=(const AlignedCellHeads&) = delete;

  // Makes the heads of the `count` `columns` in `even` and `odd`. False,
  // holding none, for more columns than a composer's own memory holds, or
  // a preformatted column.
  bool Make(const TableColumn* columns, std::size_t count, RgbColor even,
            RgbColor odd) noexcept;
  void Forget() noexcept { count_ = 0; }
  // Whether the heads are those of a table of `count` columns.
  bool AreFor(std::size_t count) const noexcept {
    return count_ == count && count != 0;
  }

  const AlignedCellHead& Head(std::size_t column, bool header,
                              bool odd) const noexcept {
    return heads_[column][header][odd];
  }
  std::size_t TotalLength(bool header, bool odd) const noexcept {
    return total_[header][odd];
  }

 private:
  // Every column's head fits, whatever its alignment and colour.
  static_assert(PieceLength(Markup::kHeaderTagName) +
                    TableColumn::kAlignAttributeMax +
                    PieceLength(Markup::kColorAttribute) + kColorTextMax +
                    PieceLength(Markup::kTagEnd) <=
                AlignedCellHead::kRoom);

  AlignedCellHead heads_[RowComposer::kInlineCells][2][2];
  std::size_t total_[2][2] = {};
  std::size_t count_ = 0;
};

// The head of a plain cell of `header` rows drawn in `color`:
// Markup::kDataHead or kHeaderHead, the colour, then Markup::kTagEnd.
PlainRowPiece MakeCellHead(bool header, RgbColor color) noexcept;

// The rows most logs write: cells that show no width, font, alignment or
// style, so that every cell of a row opens with the same head, and that
// head is one of four: a data or header cell in the document's even or odd
// colour. They are made once, when the document's row opening and colours
// are set, and a row is then composed in one flat pass of fixed-size
// copies: each piece is kept in a PlainRowPiece and copied whole, which
// costs less than a copy of its exact length, and the bytes past its end
// are written over by the next. Nothing changes it after Make, so that
// rows may be composed from it without the log's lock.
class PlainRowComposer {
 public:
  // The room a row needs past its own bytes for the whole copies.
  static constexpr std::size_t kSlack = PlainRowPiece::kRoom;

  PlainRowComposer() noexcept { Make(Markup::kRowOpening, 0xFFFFFF, 0xF0F0F0); }
  PlainRowComposer(const PlainRowComposer&) = delete;
  PlainRowComposer& operator=(const PlainRowComposer&) = delete;

  // Makes the row's `opening` and the heads of cells drawn in `even` and in
  // `odd`; `opening` takes at most PlainRowPiece::kRoom bytes.
  void Make(std::string_view opening, RgbColor even, RgbColor odd) noexcept;

  // Composes `row`, of no font, span, or cell that is special (RowCells'
  // fields but its font, span head, columns and column count), into `out`
  // as a row of `cellCount` cells whose texts, unless given, are those of
  // `columns`, in the `odd` or even colour, if it takes at most `room`
  // bytes and kSlack more; returns the end of the row, or null, with any of
  // the `room` bytes of `out` written over, if it does not, or if a value
  // is a number, which the composer of every other row writes.
  char* Compose(const RowCells& row, const TableColumn* columns,
                std::size_t cellCount, bool odd, char* out,
                std::size_t room) const noexcept {
    return Compose(row, columns, cellCount, heads_[row.header][odd], out, room);
  }
  // The same with every cell opening with `head`: CellHead's, or that of
  // a highlight (MadeRowHeads::Highlight).
  char* Compose(const RowCells& row, const TableColumn* columns,
                std::size_t cellCount, const PlainRowPiece& head, char* out,
                std::size_t room) const noexcept;
  // The same for a row of a table whose columns stand as they say, each
  // cell opening with its column's head (`heads`); it needs
  // AlignedCellHead::kRoom bytes past its own.
  char* ComposeAligned(const RowCells& row, const TableColumn* columns,
                       const AlignedCellHeads& heads, std::size_t cellCount,
                       bool odd, char* out, std::size_t room) const noexcept;
  // The bytes ComposeAligned writes of a row of given cells whose heads
  // take `headsLength` bytes together, in `room`; 0 where it would not
  // compose it. For a row that must know its bytes before it may read the
  // heads.
  std::size_t MeasureAligned(const RowCells& row, std::size_t headsLength,
                             std::size_t room) const noexcept;
  // The same for a row in a font, each cell opening with its column's head
  // (TableColumn::FontHead, made by `heads`) and its text followed by
  // Markup::kFontEnd; it needs FontCellHead::kRoom bytes past its own.
  char* ComposeInFont(const RowCells& row, const TableColumn* columns,
                      const FontCellHeads& heads, std::size_t cellCount,
                      bool odd, char* out, std::size_t room) const noexcept;
  // Composes a spanning `row` of no special cell (as Compose) into `out`,
  // its one cell opening with `head` (MadeRowHeads::Span, or SpanInFont
  // and then `inFont`, its text followed by Markup::kFontEnd) and its
  // text, unless given, that of the first of `columns`; it needs
  // SpanCellHead::kRoom bytes past its own.
  char* ComposeSpan(const RowCells& row, const TableColumn* columns,
                    const SpanCellHead& head, bool inFont, char* out,
                    std::size_t room) const noexcept;

  // A cell's head (MakeCellHead) in the `odd` or even row colour.
  const PlainRowPiece& CellHead(bool header, bool odd) const noexcept {
    return heads_[header][odd];
  }
  std::string_view Head(bool header, bool odd) const noexcept {
    const PlainRowPiece& piece = heads_[header][odd];
    return {piece.text, piece.length};
  }

  static_assert(PieceLength(Markup::kDataHead) + kColorTextMax +
                    PieceLength(Markup::kTagEnd) <=
                PlainRowPiece::kRoom);

 private:
  PlainRowPiece opening_;
  PlainRowPiece heads_[2][2];
};

// The heads of plain rows that rows under the log's lock make as they need
// them: the current table's spanning head in the spanning colour, and the
// heads of the last highlight of a row's own, data and header, so that a
// log whose rows take a few colours (of their level, say) makes them
// rarely.
class MadeRowHeads {
 public:
  // The spanning head made from the table's `spanHead` (SpanHead::View)
  // drawn in `color`, made unless it was since the last ForgetSpan.
  const SpanCellHead& Span(std::string_view spanHead, RgbColor color) noexcept {
    if (!spanMade_) MakeSpan(spanHead, color);
    return span_;
  }
  // The same in `font`, whose opening after the colour is `afterColor`,
  // made unless it was for that font since the last ForgetSpan; null where
  // it does not fit a SpanCellHead.
  const SpanCellHead* SpanInFont(std::string_view spanHead, RgbColor color,
                                 const CellFont& font,
                                 std::string_view afterColor) noexcept;
  // After a change of the table or the log's colours.
  void ForgetSpan() noexcept {
    spanMade_ = false;
    spanInFont_.made = false;
  }

  // The head of a cell of `header` rows drawn in `color`, made unless it
  // was the last one's.
  const PlainRowPiece& Highlight(bool header, RgbColor color) noexcept {
    Last& last = highlights_[header];
    if (!last.made || last.color != color.value) {
      last.head = MakeCellHead(header, color);
      last.color = color.value;
      last.made = true;
    }
    return last.head;
  }

  static_assert(SpanHead::kMaxLength + kColorTextMax +
                    PieceLength(Markup::kTagEnd) <=
                SpanCellHead::kRoom);

 private:
  void MakeSpan(std::string_view spanHead, RgbColor color) noexcept;

  struct Last {
    PlainRowPiece head;
    std::uint32_t color = 0;
    bool made = false;
  };

  struct InFont {
    SpanCellHead head;
    int size = 0;
    std::uint32_t color = 0;
    bool made = false;
  };

  Last highlights_[2];
  SpanCellHead span_;
  bool spanMade_ = false;
  InFont spanInFont_;
};

// Inline: most rows of a log are composed here.
[[gnu::always_inline]] inline char* PlainRowComposer::Compose(
    const RowCells& row, const TableColumn* columns, std::size_t cellCount,
    const PlainRowPiece& head, char* out, std::size_t room) const noexcept {
  return flat_pass::WriteRowOf(opening_, flat_pass::SharedHead{head, cellCount},
                               row, columns, cellCount, out, room);
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_PLAIN_ROW_H_
