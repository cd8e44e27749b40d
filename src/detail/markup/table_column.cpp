#include "detail/markup/table_column.h"

#include <cstdio>
#include <cstring>

#include "detail/markup/number_text.h"

namespace tablelog::detail {

TableColumn::TableColumn() noexcept {
  text_.Reserve(kReservedTextSize);
  // Even an empty width makes both heads, so a new column can open cells before any setter is
  // called.
  SetWidthAttribute({});
}

bool TableColumn::SetWidth(int width, bool inPixels) noexcept {
  static_assert(PieceLength(Markup::kPixelWidthFormat) - 2 + kIntTextMax <=
                    kWidthAttributeMax,
                "every number of pixels fits the attribute");
  if (!inPixels && (width < 0 || width > 100)) return false;
  // One byte beyond the longest attribute, for the null that snprintf adds and leaves out of the
  // length it returns.
  char attribute[kWidthAttributeMax + 1];
  const int length = inPixels
                         ? std::snprintf(attribute, sizeof attribute,
                                         Markup::kPixelWidthFormat, width)
                         : std::snprintf(attribute, sizeof attribute,
                                         Markup::kPercentWidthFormat, width);
  return SetWidthAttribute({attribute, std::size_t(length)});
}

bool TableColumn::SetWidthAttribute(std::string_view attribute) noexcept {
  if (attribute.size() > kWidthAttributeMax) return false;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!attribute.empty())
    std::memcpy(head_, attribute.data(), attribute.size());
  widthLength_ = attribute.size();
  MakeHeads();
  return true;
}

void TableColumn::SetAlign(CellAlign align) noexcept {
  aligned_ = true;
  align_ = align;
  MakeHeads();
}

namespace {

// A column's alignment is set only from the enum's values.
std::string_view AlignAttribute(CellAlign align) noexcept {
  const AlignmentForms* forms = FormsOf(align);
  return forms != nullptr ? forms->cellAttribute
                          : FormsOf(CellAlign::Center)->cellAttribute;
}

// Writes `attribute` and the colour attribute after the `widthLength`
// bytes of the width that `head` starts with; returns the head's length.
std::size_t EndHead(char* head, std::size_t widthLength,
                    std::string_view attribute) noexcept {
  constexpr std::string_view kEnd = Markup::kColorAttribute;
  char* at = head + widthLength;
  if (!attribute.empty()) std::memcpy(at, attribute.data(), attribute.size());
  at += attribute.size();
  std::memcpy(at, kEnd.data(), kEnd.size());
  return std::size_t(at + kEnd.size() - head);
}

}  // namespace

void TableColumn::MakeHeads() noexcept {
  const std::string_view own =
      aligned_ ? AlignAttribute(align_) : std::string_view();
  headLength_ = EndHead(head_, widthLength_, own);
  // EndHead writes only past the width, so the number head needs its own copy of those bytes
  // first.
  if (widthLength_ != 0) std::memcpy(numberHead_, head_, widthLength_);
  numberHeadLength_ =
      EndHead(numberHead_, widthLength_,
              aligned_ ? own : std::string_view(Markup::kCellAlignRight));
}

}  // namespace tablelog::detail
