#ifndef TABLELOG_DETAIL_CELL_FORMATTER_H_
#define TABLELOG_DETAIL_CELL_FORMATTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tablelog/cell_font.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// The font opening of a row's cells, "<FONT SIZE=\"%d\" COLOR=\"#%06X\">".
// A log keeps one between rows: most rows of a log share a font, so the text
// is composed again only when the font's size or colour changes.
class FontOpening {
 public:
  FontOpening() noexcept = default;
  FontOpening(const FontOpening&) = delete;
  FontOpening& operator=(const FontOpening&) = delete;

  // Makes the opening that of `font`; returns this.
  const FontOpening& For(const CellFont& font) noexcept;

 private:
  friend class CellFormatter;

  bool composed = false;
  int size = 0;
  std::uint32_t color = 0;
  // At most 12 + 11 + 10 + 8 + 2 = 43 bytes; copied as a whole.
  char text[48] = {};
  std::size_t length = 0;
};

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

  // `header` selects the tag "TH" over "TD". `font` is null for cells
  // without a font.
  CellFormatter(bool header, RgbColor background,
                const FontOpening* font) noexcept;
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
  // Makes room for a long cell; false when it is too long for an int or
  // memory runs out.
  bool Grow(bool withWidth, std::size_t widthLength, int columnSpan,
            std::size_t textBytes) noexcept;
  // The exact length of a cell.
  std::size_t CellLength(bool withWidth, std::size_t widthLength,
                         int columnSpan, std::size_t textBytes) const noexcept;
  bool Reserve(std::size_t size) noexcept;

  const char* tagOpening;  // "<TD" or "<TH"
  bool withFont;
  // " BGCOLOR=\"#...\">" (at most 21 bytes) and the font opening.
  char shared[80] = {};
  std::size_t sharedLength = 0;

  char inlineBytes[kInlineSize];
  std::unique_ptr<char[]> heapBytes;
  char* data = inlineBytes;
  std::size_t capacity = kInlineSize;
  int length = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_CELL_FORMATTER_H_
