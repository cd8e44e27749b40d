#include "detail/markup/table_column.h"

#include <cstdio>
#include <cstring>

namespace tablelog::detail {

namespace {

constexpr char kHeadStart[] = "<TD ";
constexpr char kHeadEnd[] = " BGCOLOR=\"#";

}  // namespace

TableColumn::TableColumn() noexcept {
  text.Reserve(kReservedTextSize);
  SetWidthAttribute({});
}

bool TableColumn::SetWidth(int width, bool inPixels) noexcept {
  if (!inPixels && (width < 0 || width > 100)) return false;
  char attribute[kWidthAttributeMax + 1];
  const int length =
      std::snprintf(attribute, sizeof attribute,
                    inPixels ? "WIDTH=\"%d\"" : "WIDTH=\"%d%%\"", width);
  return SetWidthAttribute({attribute, std::size_t(length)});
}

bool TableColumn::SetWidthAttribute(std::string_view attribute) noexcept {
  static_assert(sizeof kHeadStart - 1 == kHeadStartLength &&
                sizeof kHeadEnd - 1 == kHeadEndLength);
  if (attribute.size() > kWidthAttributeMax) return false;
  char* at = head;
  std::memcpy(at, kHeadStart, kHeadStartLength);
  at += kHeadStartLength;
  if (!attribute.empty()) std::memcpy(at, attribute.data(), attribute.size());
  at += attribute.size();
  std::memcpy(at, kHeadEnd, kHeadEndLength);
  headLength = std::size_t(at + kHeadEndLength - head);
  return true;
}

}  // namespace tablelog::detail
