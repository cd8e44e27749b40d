#ifndef TABLELOG_DETAIL_MARKUP_PART_FRAME_H_
#define TABLELOG_DETAIL_MARKUP_PART_FRAME_H_

#include <cstddef>
#include <string_view>
#include <system_error>

#include "detail/io/document_writer.h"

namespace tablelog::detail {

// The markup that links the parts of a document written in parts. Names are
// file names alone, so that the links hold wherever the folder of parts is
// moved or served from, percent-encoded as URLs and escaped for an
// attribute.

// What ending a part adds to it: the end of its table, the link to the next
// part, named `next`, and the end of the document. SIZE_MAX when the link
// cannot be composed, for want of memory.
std::size_t PartEndLength(std::string_view next) noexcept;
// Writes that ending. Empty, or why not, as the document's frame says
// (document_frame.h): not_enough_memory, before anything is written, when
// the link cannot be composed, else the cause of the write `file` refused.
[[nodiscard]] std::error_code WritePartEnd(DocumentWriter& file,
                                           std::string_view next) noexcept;
// The line below a part's header: links to the first part and to the one
// before this. Empty, or why not, as WritePartEnd.
[[nodiscard]] std::error_code WritePartLinks(
    DocumentWriter& file, std::string_view first,
    std::string_view previous) noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_PART_FRAME_H_
