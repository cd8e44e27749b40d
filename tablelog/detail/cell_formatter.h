#ifndef TABLELOG_DETAIL_CELL_FORMATTER_H_
#define TABLELOG_DETAIL_CELL_FORMATTER_H_

#include <cstddef>
#include <memory>

#include "tablelog/cell_font.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// Everything one table cell shows.
struct CellParts {
  const char* tag;             // "TD" or "TH"
  const char* widthAttribute;  // null: the form without one; may be empty
  int columnSpan;              // 0: not a spanning cell
  RgbColor background;
  const CellFont* font;  // null: no font
  const char* text;
  int textLength;  // bytes of `text`, which holds no zero byte
};

// Composes the cells of a row, the hot path of the log. It writes the same
// bytes as the printf forms
//   "<%s BGCOLOR=\"#%06X\">%s"                          no width attribute
//   "<%s %s BGCOLOR=\"#%06X\">%s"                       with one
//   "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s"        spanning
// with "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>" around the text when a
// font is given, but without parsing a format for every cell. Most cells fit
// the inline 300 bytes; a longer one moves to the heap, which is kept for the
// next cells, so a long text reaches the file whole.
class CellFormatter {
 public:
  static constexpr int kInlineSize = 300;

  CellFormatter() noexcept = default;
  CellFormatter(const CellFormatter&) = delete;
  CellFormatter& operator=(const CellFormatter&) = delete;

  // False when the cell is too long for an int or its memory cannot be had;
  // the formatter is then empty.
  bool Format(const CellParts& cell) noexcept;

  const char* Data() const noexcept { return data; }
  int Length() const noexcept { return length; }

 private:
  bool Reserve(std::size_t size) noexcept;

  char inlineBytes[kInlineSize];
  std::unique_ptr<char[]> heapBytes;
  char* data = inlineBytes;
  std::size_t capacity = kInlineSize;
  int length = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_CELL_FORMATTER_H_
