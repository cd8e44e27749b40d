#ifndef TABLELOG_DETAIL_MARKUP_CELL_TEXT_H_
#define TABLELOG_DETAIL_MARKUP_CELL_TEXT_H_

#include <cstddef>
#include <string_view>

#include "detail/markup/html32_markup.h"

namespace tablelog::detail {

// The texts of cells that are more than escaped: those of a preformatted
// column, and those cut to the log's cap on a cell.

// The most bytes one byte of a text becomes preformatted: a tab of eight
// kept spaces.
inline constexpr std::size_t kPreformattedLongest =
    8 * PieceLength(Markup::kKeptSpace);

// The bytes of `text` written preformatted, without the fixed-width font
// around it: with `escape`, escaped, each line break as Markup::kLineBreak,
// each space a browser would collapse (one after another space, or at the
// start of a line) as Markup::kKeptSpace, and each tab as the spaces up to
// the next multiple of eight characters of its line, counted in UTF-8
// characters; without, as it is.
std::size_t PreformattedLength(std::string_view text, bool escape) noexcept;
// Writes them at `out`, which has room for them; returns their end.
char* WritePreformatted(std::string_view text, bool escape, char* out) noexcept;

// `text` cut to at most `most` bytes, at the start of a UTF-8 character, so
// that a character is never split.
std::string_view CutAtCharacter(std::string_view text,
                                std::size_t most) noexcept;
// The note after a text that was cut: the number of bytes left out, as
// Markup::kCutNote and kCutNoteEnd frame it.
std::size_t CutNoteLength(std::size_t leftOut) noexcept;
char* WriteCutNote(std::size_t leftOut, char* out) noexcept;
// The longest note.
inline constexpr std::size_t kCutNoteMax =
    PieceLength(Markup::kCutNote) + 20 + PieceLength(Markup::kCutNoteEnd);

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_CELL_TEXT_H_
