#include "detail/markup/table_column.h"

#include <cstdio>
#include <cstring>

#include "detail/markup/number_text.h"

namespace tablelog::detail {

TableColumn::TableColumn() noexcept {
  text_.Reserve(kReservedTextSize);
  SetWidthAttribute({});
}

bool TableColumn::SetWidth(int width, bool inPixels) noexcept {
  static_assert(PieceLength(Markup::kPixelWidthFormat) - 2 + kIntTextMax <=
                    kWidthAttributeMax,
                "every number of pixels fits the attribute");
  if (!inPixels && (width < 0 || width > 100)) return false;
  char attribute[kWidthAttributeMax + 1];
  const int length = inPixels
                         ? std::snprintf(attribute, sizeof attribute,
                                         Markup::kPixelWidthFormat, width)
                         : std::snprintf(attribute, sizeof attribute,
                                         Markup::kPercentWidthFormat, width);
  return SetWidthAttribute({attribute, std::size_t(length)});
}

bool TableColumn::SetWidthAttribute(std::string_view attribute) noexcept {
  constexpr std::string_view kEnd = Markup::kColorAttribute;
  if (attribute.size() > kWidthAttributeMax) return false;
  if (!attribute.empty())
    std::memcpy(head_, attribute.data(), attribute.size());
  std::memcpy(head_ + attribute.size(), kEnd.data(), kEnd.size());
  headLength_ = attribute.size() + kEnd.size();
  return true;
}

}  // namespace tablelog::detail
