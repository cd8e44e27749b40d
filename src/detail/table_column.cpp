/*
 * Keeps the opening of a cell's tag composed in head, the width attribute between two fixed
 * pieces. Setting a width rewrites all of head, and Width cuts the attribute back out by the
 * pieces' lengths.
 */
#include "detail/table_column.h"

#include <cstdio>
#include <cstring>

namespace tablelog::detail {

namespace {

constexpr char kHeadStart[] = "<TD ";
constexpr char kHeadEnd[] = " BGCOLOR=\"#";
constexpr std::size_t kHeadStartLength = sizeof kHeadStart - 1;
constexpr std::size_t kHeadEndLength = sizeof kHeadEnd - 1;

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

// An attribute that is too long is refused before head is touched, so the previous one stays.
bool TableColumn::SetWidthAttribute(std::string_view attribute) noexcept {
  if (attribute.size() > kWidthAttributeMax) return false;
  char* at = head;
  std::memcpy(at, kHeadStart, kHeadStartLength);
  at += kHeadStartLength;
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!attribute.empty()) std::memcpy(at, attribute.data(), attribute.size());
  at += attribute.size();
  std::memcpy(at, kHeadEnd, kHeadEndLength);
  headLength = std::size_t(at + kHeadEndLength - head);
  return true;
}

std::string_view TableColumn::Width() const noexcept {
  // For a width of 50%, headLength is 4 + 11 + 11 = 26, which gives back the 11 bytes from offset
  // 4.
  return {head + kHeadStartLength,
          headLength - kHeadStartLength - kHeadEndLength};
}

}  // namespace tablelog::detail
