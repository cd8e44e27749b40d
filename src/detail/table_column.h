#ifndef TABLELOG_DETAIL_TABLE_COLUMN_H_
#define TABLELOG_DETAIL_TABLE_COLUMN_H_

#include <cstddef>
#include <string_view>

#include "detail/text_buffer.h"

namespace tablelog::detail {

// One column of the current table: the text its next cell shows and an
// optional ready-made width attribute.
struct TableColumn {
  // Room for typical cell texts up front. If it cannot be had the column
  // still works: its first text reserves an array of its own.
  static constexpr int kReservedTextSize = 100;
  // Holds the longest attribute the log formats, WIDTH="-2147483648".
  static constexpr int kWidthAttributeSize = 24;

  TableColumn() noexcept { text.Reserve(kReservedTextSize); }

  // Formats the width attribute: WIDTH="120" for `width` pixels (any
  // value), WIDTH="50%" for a percentage (0 to 100). False, keeping the
  // attribute, for a percentage out of range.
  bool SetWidth(int width, bool inPixels) noexcept;

  // The width attribute, or an empty view.
  std::string_view Width() const noexcept {
    return {widthAttribute, widthLength};
  }

  TextBuffer text;
  char widthAttribute[kWidthAttributeSize] = {};
  // Kept with the attribute, so that rows need not count its bytes.
  std::size_t widthLength = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_TABLE_COLUMN_H_
