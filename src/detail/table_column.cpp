#include "detail/table_column.h"

#include <cstdio>

namespace tablelog::detail {

namespace {

constexpr char kPixelWidth[] = "WIDTH=\"%d\"";
constexpr char kPercentWidth[] = "WIDTH=\"%d%%\"";

}  // namespace

bool TableColumn::SetWidth(int width, bool inPixels) noexcept {
  if (!inPixels && (width < 0 || width > 100)) return false;
  const int length =
      std::snprintf(widthAttribute, kWidthAttributeSize,
                    inPixels ? kPixelWidth : kPercentWidth, width);
  widthLength = std::size_t(length);
  return true;
}

}  // namespace tablelog::detail
