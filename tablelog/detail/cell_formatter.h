#ifndef TABLELOG_DETAIL_CELL_FORMATTER_H_
#define TABLELOG_DETAIL_CELL_FORMATTER_H_

#include <cstddef>
#include <memory>

#include "tablelog/cell_font.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// Composes the cells of one row, the hot path of the log. It writes the same
// bytes as the printf forms
//   "<%s BGCOLOR=\"#%06X\">%s"                          no width attribute
//   "<%s %s BGCOLOR=\"#%06X\">%s"                       with one
//   "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s"        spanning
// with "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>" in place of the last %s
// when a font is given, but without parsing a format for every cell: the
// tag, background and font are the same for every cell of a row, so their
// text is composed once, when the formatter is made.
//
// Each cell is composed in the inline 300 bytes; a longer one moves to the
// heap, which is kept for the next cells, so a long text reaches the file
// whole instead of being cut.
class CellFormatter {
 public:
  static constexpr int kInlineSize = 300;

  // `header` selects the tag "TH" over "TD". `font` may be null; it must
  // outlive the formatter.
  CellFormatter(bool header, RgbColor background,
                const CellFont* font) noexcept;
  CellFormatter(const CellFormatter&) = delete;
  CellFormatter& operator=(const CellFormatter&) = delete;

  // Composes one cell. `widthAttribute` null selects the form without one
  // (an empty one still writes its separating space); `columnSpan` 0 writes
  // no COLSPAN. `text` holds `textLength` bytes and no zero byte. False when
  // the cell is too long for an int or its memory cannot be had; the
  // formatter then holds no cell.
  bool Format(const char* widthAttribute, int columnSpan, const char* text,
              int textLength) noexcept;

  const char* Data() const noexcept { return data; }
  int Length() const noexcept { return length; }

 private:
  bool Reserve(std::size_t size) noexcept;

  const char* tagOpening;  // "<TD" or "<TH"
  const CellFont* font;
  // " BGCOLOR=\"#...\">" and the font opening: at most 64 bytes.
  char shared[64] = {};
  std::size_t sharedLength = 0;

  char inlineBytes[kInlineSize];
  std::unique_ptr<char[]> heapBytes;
  char* data = inlineBytes;
  std::size_t capacity = kInlineSize;
  int length = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_CELL_FORMATTER_H_
