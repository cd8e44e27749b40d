#ifndef TABLELOG_DETAIL_MARKUP_DOCUMENT_FRAME_H_
#define TABLELOG_DETAIL_MARKUP_DOCUMENT_FRAME_H_

#include <system_error>

#include "detail/io/document_writer.h"
#include "tablelog/options.h"

namespace tablelog::detail {

// The markup around the rows: the document's header and trailer, and each
// table's opening, caption and separator. Each function writes its lines to
// `file` and returns why it could not, empty when it could: not_enough_memory
// when a line cannot be composed, before anything of it is written, else the
// cause of the write that `file` refused (DocumentWriter::RefusalCause). The
// rows themselves are the RowComposer's.

// The doctype line, then the head and the body tag as `options` say: the
// title (a C string; none: Markup::kDefaultTitle), escaped with escapeTexts
// (its line breaks then written as spaces), the UTF-8 declaration and the
// colours.
[[nodiscard]] std::error_code WriteDocumentHeader(
    DocumentWriter& file, const OpenOptions& options) noexcept;
// The end of the last table, of the body and of the document; without
// `endsTable`, of the body and the document only.
[[nodiscard]] std::error_code WriteDocumentTrailer(DocumentWriter& file,
                                                   bool endsTable) noexcept;

// The word a table opening says for `align`, or null for a value that
// TableAlign does not name.
const char* AlignWord(TableAlign align) noexcept;
// The table tag, with a width of `widthPercent` percent; invalid_argument,
// writing nothing, for an `align` without a word.
[[nodiscard]] std::error_code WriteTableOpening(DocumentWriter& file,
                                                int widthPercent, int border,
                                                TableAlign align) noexcept;
// The caption line of `caption`, escaped with `escape`, its line breaks
// then written as markup.
[[nodiscard]] std::error_code WriteCaption(DocumentWriter& file,
                                           const char* caption,
                                           bool escape) noexcept;
// The end of a table that another follows; with `stackTables` the next one
// starts below it whatever the alignment of either.
[[nodiscard]] std::error_code WriteTableSeparator(DocumentWriter& file,
                                                  bool stackTables) noexcept;
// What an Append run of stacked tables writes first in a file that holds a
// document already: its tables start below every earlier one.
[[nodiscard]] std::error_code WriteRunStart(DocumentWriter& file) noexcept;
// The note an Append run writes where the run before it ended without
// closing its document, drawn in `background`.
[[nodiscard]] std::error_code WriteCrashNote(DocumentWriter& file,
                                             RgbColor background) noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_DOCUMENT_FRAME_H_
