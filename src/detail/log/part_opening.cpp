/*
 * Copies the text a later part has to repeat, so that it outlasts the calls that gave it, and
 * writes a table's back in document order: opening, caption, header row.
 */
#include "detail/log/part_opening.h"

#include <climits>

#include "detail/markup/document_frame.h"

namespace tablelog::detail {

bool PartOpening::KeepHeader(const OpenOptions& options) noexcept {
  const char* title = options.title ? options.title.View().data() : "";
  if (!title_.Assign(title)) return false;
  header_ = options;
  // The assignment above took the caller's title, so header_ is pointed at the copy in title_
  // instead. Without a title it stays null, not empty.
  header_.title = options.title ? title_.CStr() : nullptr;
  return true;
}

bool PartOpening::KeepTable(const char* caption, int border, int widthPercent,
                            TableAlign align) noexcept {
  border_ = border;
  widthPercent_ = widthPercent;
  align_ = align;
  captioned_ = caption != nullptr;
  headerRow_.Release();
  // A table without a caption leaves the last one's text in caption_; captioned_ keeps WriteTable
  // from writing it.
  return caption == nullptr || caption_.Assign(caption);
}

bool PartOpening::KeepHeaderRow(const char* bytes, std::size_t count) noexcept {
  return count < std::size_t(INT_MAX) && headerRow_.Assign(bytes, int(count));
}

std::error_code PartOpening::WriteTable(DocumentWriter& file,
                                        bool escape) noexcept {
  std::error_code cause =
      WriteTableOpening(file, widthPercent_, border_, align_);
  if (!cause && captioned_) cause = WriteCaption(file, caption_.CStr(), escape);
  if (cause) return cause;
  return file.Write(headerRow_.View()) ? std::error_code()
                                       : file.RefusalCause();
}

}  // namespace tablelog::detail
