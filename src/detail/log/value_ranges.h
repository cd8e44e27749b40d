#ifndef TABLELOG_DETAIL_LOG_VALUE_RANGES_H_
#define TABLELOG_DETAIL_LOG_VALUE_RANGES_H_

#include "tablelog/options.h"

namespace tablelog::detail {

// The values a document of valid markup may hold: colours of six hex
// digits, font sizes on HTML's scale, tables of at least one column, table
// widths of 0 to 100 percent and borders of no fewer than 0 pixels. A
// document of the first documents' bytes writes any value as it is given.

constexpr bool IsRgb(RgbColor color) noexcept {
  return color.value <= 0xFFFFFF;
}

// A font size is written as its decimal: a positive one is a size of
// HTML's scale of 1 to 7, a negative one a step down from the base size,
// 3, which the log never changes. So 1 to 7, -1 and -2 land on the scale;
// 0, larger sizes and larger steps do not (there is no "+" to step up).
constexpr bool IsFontSize(int size) noexcept {
  return size >= -2 && size <= 7 && size != 0;
}

inline bool HoldsOnlyRgb(const OpenOptions& options) noexcept {
  return IsRgb(options.backColor) && IsRgb(options.textColor) &&
         IsRgb(options.evenRowColor) && IsRgb(options.oddRowColor) &&
         IsRgb(options.spanRowColor);
}

inline bool HoldsOnlyValidValues(const RowStyle& style) noexcept {
  return (style.font == nullptr ||
          (IsRgb(style.font->color) && IsFontSize(style.font->size))) &&
         (!style.highlight || IsRgb(*style.highlight));
}

// A table of no columns would have rows without cells.
constexpr bool IsTableFrame(int columnCount, int border,
                            int widthPercent) noexcept {
  return columnCount > 0 && border >= 0 && widthPercent >= 0 &&
         widthPercent <= 100;
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_VALUE_RANGES_H_
