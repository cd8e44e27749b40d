#ifndef TABLELOG_DETAIL_MARKUP_ROW_COMPOSER_H_
#define TABLELOG_DETAIL_MARKUP_ROW_COMPOSER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/markup/number_text.h"
#include "detail/markup/row_pieces.h"
#include "detail/markup/table_column.h"
#include "tablelog/cell_font.h"
#include "tablelog/cell_value.h"
#include "tablelog/rgb_color.h"

namespace tablelog::detail {

// What follows the background colour in each cell of a row drawn in a font:
// the end of the cell's tag and the font's opening, Markup::kTagEnd,
// kFontSize, the size, kFontColor, the colour and kTagEnd again (in HTML
// 3.2 "\"><FONT SIZE=\"%d\" COLOR=\"#%06X\">"). A log keeps one between rows:
// most rows of a log share a font, so the text is composed again only when
// the font's size or colour changes, and a cell copies it whole.
class FontOpening {
 public:
  FontOpening() noexcept = default;
  explicit FontOpening(const CellFont& font) noexcept { For(font); }
  FontOpening(const FontOpening&) = delete;
  FontOpening& operator=(const FontOpening&) = delete;

  // Makes the opening that of `font`; returns this.
  const FontOpening& For(const CellFont& font) noexcept;

  // The end of the cell's tag, then the font's opening.
  std::string_view AfterColor() const noexcept { return {text_, length_}; }

  // The longest opening.
  static constexpr std::size_t kMaxLength =
      PieceLength(Markup::kTagEnd) + PieceLength(Markup::kFontSize) +
      kIntTextMax + PieceLength(Markup::kFontColor) + kColorTextMax +
      PieceLength(Markup::kTagEnd);

 private:
  // Out of line, so that a font that stays the same, as most do, is only
  // compared: the integer writer's call would cost it the saving of
  // registers (7 instructions a row of a font).
  [[gnu::noinline]] const FontOpening& Compose(const CellFont& font) noexcept;

  bool composed_ = false;
  int size_ = 0;
  std::uint32_t color_ = 0;
  char text_[kMaxLength];
  std::size_t length_ = 0;
};

// What the one data cell of a spanning row opens with, up to its colour:
// Markup::kDataTag, the first column's width attribute, kColumnSpan, the
// number of columns and kColumnSpanEnd. A log makes it again only when its
// table or that width changes, so that a spanning row copies it whole.
class SpanHead {
 public:
  SpanHead() noexcept = default;
  SpanHead(const SpanHead&) = delete;
  SpanHead& operator=(const SpanHead&) = delete;

  // `afterSpan`: the first column's head without its width attribute.
  void Make(int columnCount, std::string_view width,
            std::string_view afterSpan = Markup::kColorAttribute) noexcept;
  std::string_view View() const noexcept { return {text_, length_}; }

  // The longest head, a header cell's included.
  static constexpr std::size_t kMaxLength =
      (PieceLength(Markup::kDataTag) > PieceLength(Markup::kHeaderTag)
           ? PieceLength(Markup::kDataTag)
           : PieceLength(Markup::kHeaderTag)) +
      TableColumn::kWidthAttributeMax + PieceLength(Markup::kColumnSpan) +
      kIntTextMax + PieceLength(Markup::kColumnSpanEnd) +
      TableColumn::kAlignAttributeMax;

 private:
  char text_[kMaxLength];
  std::size_t length_ = 0;
};

// What a row is made of. Its cells show either the texts of the columns or,
// with `givenTexts`, `textCount` of `values` (texts and numbers) or, without
// values, of `texts`, the rest empty. Without `columns` every width
// attribute is empty.
struct RowCells {
  bool header = false;  // TH cells instead of TD
  bool span = false;    // one cell across the table, no line end
  const FontOpening* font = nullptr;
  // A spanning data row's head, made for `columnCount` and `columns`; made
  // for the row where it is null.
  const SpanHead* spanHead = nullptr;
  int columnCount = 0;
  const TableColumn* columns = nullptr;  // widths, and texts without `texts`
  bool givenTexts = false;
  const std::string_view* texts = nullptr;  // may be null for no texts
  const CellValue* values = nullptr;        // in place of texts; no null text
  std::size_t textCount = 0;
  // Texts are written escaped, as EscapeHtml does, and each line break in
  // them as Markup::kLineBreak.
  bool escape = false;
  // A number's cell stands right where its column sets no alignment.
  bool alignNumbers = false;
  // The row's opening: where its cells stand.
  std::string_view rowOpening = Markup::kRowOpening;
  // Given texts of more bytes are cut to this many, with a note; 0: none.
  std::size_t maxCellBytes = 0;
  // Some column of `columns` has an alignment or a style, so that every
  // cell opens with its column's head.
  bool styledColumns = false;
};

// Composes the bytes of one whole row, the hot path of the log: straight
// into the log's own block, or in the composer's memory so that the row
// reaches the stream in one write. Its bytes are the pieces of Markup; in
// HTML 3.2 those of
//   "<TR ALIGN=\"CENTER\">" then for each cell
//   "<%s BGCOLOR=\"#%06X\">%s"                      without a width
//   "<%s %s BGCOLOR=\"#%06X\">%s"                   with one (font rows)
//   "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s"    spanning
// with "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>" in place of the text
// when a font is given, and " \n" after the cells of a row that does not
// span; a number's text is WriteNumber's. Every cell of a row has the same
// background, so a row composed in one colour can be given another of as
// many digits without composing it again: a thread-safe log composes
// outside its lock and picks the colour under it.
//
// A row of up to kInlineBytes bytes and kInlineCells cells is composed in
// the composer itself; a longer row gets a heap block for its bytes, one
// of more cells a block for their colour places. Blocks are kept for the
// next rows of the same composer.
class RowComposer {
 public:
  static constexpr std::size_t kInlineBytes = 1024;
  static constexpr std::size_t kInlineCells = 32;

  RowComposer() noexcept = default;
  RowComposer(const RowComposer&) = delete;
  RowComposer& operator=(const RowComposer&) = delete;

  // The bytes of the row drawn in `background`; SIZE_MAX when there are too
  // many to count.
  static std::size_t Measure(const RowCells& row, RgbColor background) noexcept;
  // Whether a row of `bytes` bytes fits a composer's own memory, so that
  // composing it takes no heap block.
  static bool FitsInline(const RowCells& row, std::size_t bytes) noexcept;
  // Composes the row drawn in `background` into `out`, which has room for
  // the bytes that Measure counts.
  static void ComposeAt(const RowCells& row, RgbColor background,
                        char* out) noexcept;
  // Composes the row drawn in `background` into `out` in one pass, if it
  // takes at most `room` bytes and fits a composer's own memory; returns
  // the end of the row, or null, with any bytes of `out` written over, if
  // it does not.
  static char* ComposeWithin(const RowCells& row, RgbColor background,
                             char* out, std::size_t room) noexcept;

  // Composes the row drawn in `background` in the composer's memory. False
  // when that memory cannot be had; the composer then holds no row.
  bool Compose(const RowCells& row, RgbColor background) noexcept;
  // Draws the composed row in `background` instead; false, changing
  // nothing, when the colour has another number of digits.
  bool Recolor(RgbColor background) noexcept;

  const char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }

 private:
  // Room for `bytes` bytes and `cells` colour places.
  bool Reserve(std::size_t bytes, std::size_t cells) noexcept;

  char inlineBytes_[kInlineBytes];
  std::size_t inlineSlots_[kInlineCells];
  std::unique_ptr<char[]> heapBytes_;
  std::unique_ptr<std::size_t[]> heapSlots_;
  std::size_t heapBytesSize_ = 0;
  std::size_t heapSlotsSize_ = 0;
  char* data_ = inlineBytes_;
  std::size_t* slots_ = inlineSlots_;  // where each cell's colour begins
  std::size_t size_ = 0;
  std::size_t cellCount_ = 0;
  std::uint32_t color_ = 0;  // the row's background
  int colorDigits_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_ROW_COMPOSER_H_
