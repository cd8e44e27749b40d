#ifndef TABLELOG_DETAIL_LOG_VALUE_RANGES_H_
#define TABLELOG_DETAIL_LOG_VALUE_RANGES_H_

#include "tablelog/options.h"

namespace tablelog::detail {

// The values a document of valid markup may hold: colours of six hex
// digits, tables of at least one column, table widths of 0 to 100 percent
// and borders of no fewer than 0 pixels. A document of the first documents'
// bytes writes any value as it is given.

constexpr bool IsRgb(RgbColor color) noexcept {
  return color.value <= 0xFFFFFF;
}

inline bool HoldsOnlyRgb(const OpenOptions& options) noexcept {
  return IsRgb(options.backColor) && IsRgb(options.textColor) &&
         IsRgb(options.evenRowColor) && IsRgb(options.oddRowColor) &&
         IsRgb(options.spanRowColor);
}

inline bool HoldsOnlyRgb(const RowStyle& style) noexcept {
  return (style.font == nullptr || IsRgb(style.font->color)) &&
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
