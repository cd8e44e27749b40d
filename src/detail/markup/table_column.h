#ifndef TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
#define TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_

#include <cstddef>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/markup/row_piece.h"
#include "detail/text/text_buffer.h"
#include "tablelog/options.h"

namespace tablelog::detail {

// One column of the current table: the text its next cell shows, an
// optional width attribute and alignment, kept as the ready-made opening of
// the column's cells, and whether its texts are preformatted.
class TableColumn {
 public:
  // Room for typical cell texts up front. If it cannot be had the column
  // still works: its first text reserves an array of its own.
  static constexpr int kReservedTextSize = 100;
  // The longest width attribute: the longest the log formats, that of the
  // fewest pixels, fits with room to spare.
  static constexpr std::size_t kWidthAttributeMax = 23;
  // The longest alignment attribute.
  static constexpr std::size_t kAlignAttributeMax =
      PieceLength(Markup::kCellAlignCenter);
  // The longest HeadAfterTag.
  static constexpr std::size_t kHeadAfterTagMax =
      kWidthAttributeMax + kAlignAttributeMax +
      PieceLength(Markup::kColorAttribute);

  TableColumn() noexcept;

  // Formats the width attribute: of `width` pixels (any value), or of a
  // percentage (0 to 100). False, keeping the attribute, for a percentage
  // out of range.
  bool SetWidth(int width, bool inPixels) noexcept;
  // Takes `attribute` as the width attribute as it is; false, keeping the
  // attribute, when it is longer than kWidthAttributeMax.
  bool SetWidthAttribute(std::string_view attribute) noexcept;

  // Sets the alignment that every cell of the column writes.
  void SetAlign(CellAlign align) noexcept;
  bool HasAlign() const noexcept { return aligned_; }
  void SetPreformatted(bool on) noexcept { preformatted_ = on; }
  bool Preformatted() const noexcept { return preformatted_; }

  // The width attribute, or an empty view.
  std::string_view Width() const noexcept { return {head_, widthLength_}; }
  // What a cell of the column opens with in a row that shows widths, after
  // its tag (data or header, the row's) and up to its background colour:
  // the width attribute, the alignment attribute, then
  // Markup::kColorAttribute; for a `number` without an alignment of the
  // column's, the right alignment. Made when the width or alignment is set,
  // so that such a cell costs its tag and one copy before its colour.
  std::string_view HeadAfterTag(bool number = false) const noexcept {
    return number ? std::string_view(numberHead_, numberHeadLength_)
                  : std::string_view(head_, headLength_);
  }
  // The same without the width attribute, for a row that shows none: after
  // the tag's name (Markup::kDataTagName or kHeaderTagName).
  std::string_view HeadAfterTagName(bool number = false) const noexcept {
    return HeadAfterTag(number).substr(widthLength_);
  }

  // Of the text the column's next cell shows, the bytes that the log's cap
  // on a cell left out.
  void SetLeftOut(std::size_t bytes) noexcept { leftOut_ = bytes; }
  std::size_t LeftOut() const noexcept { return leftOut_; }

  // The text the column's next cell shows.
  TextBuffer& Text() noexcept { return text_; }
  const TextBuffer& Text() const noexcept { return text_; }

  // What the column's cells open with in the last rows in a font, in the
  // even or the `odd` colour: kept here, made with the table, so that
  // making them takes no memory of its own (FontCellHeads makes them).
  FontCellHead& FontHead(bool odd) noexcept { return fontHeads_[odd]; }
  const FontCellHead& FontHead(bool odd) const noexcept {
    return fontHeads_[odd];
  }

 private:
  // Makes both heads from the width attribute at the start of head_.
  void MakeHeads() noexcept;

  TextBuffer text_;
  bool aligned_ = false;
  CellAlign align_ = CellAlign::Center;
  bool preformatted_ = false;
  std::size_t leftOut_ = 0;
  char head_[kHeadAfterTagMax];
  std::size_t widthLength_ = 0;
  std::size_t headLength_ = 0;
  char numberHead_[kHeadAfterTagMax];
  std::size_t numberHeadLength_ = 0;
  FontCellHead fontHeads_[2];
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
