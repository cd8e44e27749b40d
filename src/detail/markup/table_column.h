#ifndef TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
#define TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_

#include <cstddef>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/text/text_buffer.h"

namespace tablelog::detail {

// One column of the current table: the text its next cell shows and an
// optional width attribute, kept as part of the ready-made opening of the
// column's cells in rows that show widths.
class TableColumn {
 public:
  // Room for typical cell texts up front. If it cannot be had the column
  // still works: its first text reserves an array of its own.
  static constexpr int kReservedTextSize = 100;
  // The longest width attribute: the longest the log formats, that of the
  // fewest pixels, fits with room to spare.
  static constexpr std::size_t kWidthAttributeMax = 23;
  // The longest HeadAfterTag.
  static constexpr std::size_t kHeadAfterTagMax =
      kWidthAttributeMax + PieceLength(Markup::kColorAttribute);

  TableColumn() noexcept;

  // Formats the width attribute: of `width` pixels (any value), or of a
  // percentage (0 to 100). False, keeping the attribute, for a percentage
  // out of range.
  bool SetWidth(int width, bool inPixels) noexcept;
  // Takes `attribute` as the width attribute as it is; false, keeping the
  // attribute, when it is longer than kWidthAttributeMax.
  bool SetWidthAttribute(std::string_view attribute) noexcept;

  // The width attribute, or an empty view.
  std::string_view Width() const noexcept {
    return {head_, headLength_ - PieceLength(Markup::kColorAttribute)};
  }
  // What a cell of the column opens with in a row that shows widths, after
  // its tag (data or header, the row's) and up to its background colour:
  // the width attribute, then Markup::kColorAttribute. Made when the width
  // is set, so that such a cell costs its tag and one copy before its
  // colour.
  std::string_view HeadAfterTag() const noexcept {
    return {head_, headLength_};
  }

  // The text the column's next cell shows.
  TextBuffer& Text() noexcept { return text_; }
  const TextBuffer& Text() const noexcept { return text_; }

 private:
  TextBuffer text_;
  char head_[kHeadAfterTagMax];
  std::size_t headLength_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
