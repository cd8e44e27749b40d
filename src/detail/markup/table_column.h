#ifndef TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
#define TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_

#include <cstddef>
#include <string_view>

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
  // The longest width attribute: the longest the log formats,
  // WIDTH="-2147483648", fits with room to spare.
  static constexpr std::size_t kWidthAttributeMax = 23;

  TableColumn() noexcept;

  // Formats the width attribute: WIDTH="120" for `width` pixels (any
  // value), WIDTH="50%" for a percentage (0 to 100). False, keeping the
  // attribute, for a percentage out of range.
  bool SetWidth(int width, bool inPixels) noexcept;
  // Takes `attribute` as the width attribute as it is; false, keeping the
  // attribute, when it is longer than kWidthAttributeMax.
  bool SetWidthAttribute(std::string_view attribute) noexcept;

  // The width attribute, or an empty view.
  std::string_view Width() const noexcept {
    return {head + kHeadStartLength,
            headLength - kHeadStartLength - kHeadEndLength};
  }
  // What a cell of the column opens with in a row that shows widths, up to
  // its background colour: "<TD " + the width attribute + " BGCOLOR=\"#".
  // Made when the width is set, so that such a cell costs one copy before
  // its colour.
  std::string_view WidthHead() const noexcept { return {head, headLength}; }

  TextBuffer text;

 private:
  // "<TD " and " BGCOLOR=\"#" around the width attribute.
  static constexpr std::size_t kHeadStartLength = 4;
  static constexpr std::size_t kHeadEndLength = 11;
  static constexpr std::size_t kHeadMax =
      kHeadStartLength + kWidthAttributeMax + kHeadEndLength;

  char head[kHeadMax];
  std::size_t headLength = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_TABLE_COLUMN_H_
