/*
 * Holds the columns of the open table and remakes what is derived from them. MakeHeads reads the
 * columns, the colours and anyStyle_, so the methods that change these call it after their
 * changes; called earlier, it would leave rows with the heads of the table as it was.
 */
#include "detail/log/log_table.h"

#include <new>

namespace tablelog::detail {

void LogTable::SetColors(RgbColor even, RgbColor odd) noexcept {
  even_ = even;
  odd_ = odd;
  MakeHeads();
}

bool LogTable::Create(int count) noexcept {
  columns_.reset(new (std::nothrow) TableColumn[std::size_t(count)]);
  count_ = columns_ ? count : 0;
  anyWidth_ = false;
  anyStyle_ = false;
  MakeHeads();
  return columns_ != nullptr;
}

void LogTable::Release() noexcept {
  columns_.reset();
  count_ = 0;
  anyWidth_ = false;
  anyStyle_ = false;
  MakeHeads();
}

bool LogTable::SetWidth(int column, int width, bool inPixels) noexcept {
  if (!columns_[column].SetWidth(width, inPixels)) return false;
  anyWidth_ = true;
  MakeHeads();
  return true;
}

void LogTable::SetAlign(int column, CellAlign align) noexcept {
  columns_[column].SetAlign(align);
  // Stays set until Create or Release, even if the column is given its old alignment back.
  anyStyle_ = true;
  MakeHeads();
}

void LogTable::SetPreformatted(int column, bool preformatted) noexcept {
  columns_[column].SetPreformatted(preformatted);
  anyStyle_ = true;
  MakeHeads();
}

bool LogTable::MakeFontHeads(const CellFont& font, bool header,
                             FontOpening& opening) noexcept {
  return fontHeads_.Make(columns_.get(), std::size_t(count_), header, font,
                         opening.For(font).AfterColor(), even_, odd_);
}

void LogTable::MakeHeads() noexcept {
  // Font heads are only dropped here, since the font is not known until a row asks FontHeads,
  // which then makes them again.
  fontHeads_.Forget();
  if (columns_ && count_ > 0) {
    spanHead_.Make(count_, columns_[0].Width(), columns_[0].HeadAfterTagName());
  }
  alignedHeads_.Forget();
  if (columns_ && anyStyle_) {
    alignedHeads_.Make(columns_.get(), std::size_t(count_), even_, odd_);
  }
  // The lengths follow what AreFor says of the heads, not anyStyle_, so they are 0 where it does
  // not confirm them.
  const bool aligned = alignedHeads_.AreFor(std::size_t(count_));
  for (const bool header : {false, true}) {
    for (const bool odd : {false, true}) {
      alignedLengths_[header][odd].store(
          aligned ? alignedHeads_.TotalLength(header, odd) : 0,
          std::memory_order_relaxed);
    }
  }
}

}  // namespace tablelog::detail
