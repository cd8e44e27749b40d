#ifndef TABLELOG_DETAIL_LOG_PART_OPENING_H_
#define TABLELOG_DETAIL_LOG_PART_OPENING_H_

#include <cstddef>
#include <system_error>

#include "detail/io/document_writer.h"
#include "detail/text/text_buffer.h"
#include "tablelog/options.h"

namespace tablelog::detail {

// What each part of a document in parts starts with again: the first
// part's header, title included, then the table that was open when the
// part before ended, its caption and its last header row. Kept as the log
// writes them, so that the next part repeats them byte for byte.
class PartOpening {
 public:
  PartOpening() noexcept = default;
  PartOpening(const PartOpening&) = delete;
  PartOpening& operator=(const PartOpening&) = delete;

  // Keeps the header of `options`, whose title is a C string where it has
  // one; false when the title's copy cannot be had.
  bool KeepHeader(const OpenOptions& options) noexcept;
  const OpenOptions& Header() const noexcept { return header_; }

  // Keeps the opening of a table just begun, forgetting the last one's
  // header row; false when the caption's copy cannot be had.
  bool KeepTable(const char* caption, int border, int widthPercent,
                 TableAlign align) noexcept;
  // Keeps the bytes of a header row, the table's last so far.
  bool KeepHeaderRow(const char* bytes, std::size_t count) noexcept;

  // Writes the kept table's opening, caption (escaped with `escape`) and
  // header row to `file`; the cause where a write or a line fails.
  [[nodiscard]] std::error_code WriteTable(DocumentWriter& file,
                                           bool escape) noexcept;

 private:
  OpenOptions header_;
  TextBuffer title_;
  int border_ = 0;
  int widthPercent_ = 0;
  TableAlign align_ = TableAlign::Left;
  bool captioned_ = false;
  TextBuffer caption_;
  TextBuffer headerRow_;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_PART_OPENING_H_
