#include "detail/markup/row_composer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "detail/markup/cell_text.h"
#include "detail/markup/html_entities.h"
#include "detail/markup/number_text.h"
#include "detail/markup/plain_row_pass.h"
#include "detail/markup/row_piece.h"
#include "detail/markup/row_pieces.h"
#include "detail/text/short_copy.h"

namespace tablelog::detail {

namespace {

// A ready-made piece of a cell (a column's head after the tag, a span head,
// a font's opening) is copied by CopyPiece, in fixed copies up to 64 bytes
// and by memcpy up to this.
constexpr std::size_t kPieceMax = 128;
static_assert(TableColumn::kHeadAfterTagMax <= kPieceMax &&
              FontOpening::kMaxLength <= kPieceMax &&
              SpanHead::kMaxLength <= kPieceMax);

// Adds to a byte count, saturating instead of wrapping around.
void Add(std::size_t& total, std::size_t bytes) noexcept {
  total = bytes > SIZE_MAX - total ? SIZE_MAX : total + bytes;
}

// Appends to memory whose room was checked beforehand.
class Cursor {
 public:
  explicit Cursor(char* start) noexcept : at_(start) {}

  template <std::size_t size>
  void Literal(const char (&text)[size]) noexcept {
    std::memcpy(at_, text, size - 1);
    at_ += size - 1;
  }
  void Bytes(const char* bytes, std::size_t size) noexcept {
    if (size <= 16) {
      CopyShort(at_, bytes, size);
    } else {
      std::memcpy(at_, bytes, size);
    }
    at_ += size;
  }
  void Text(std::string_view text) noexcept { Bytes(text.data(), text.size()); }
  // Copies `size` bytes, a length known to the compiler.
  template <std::size_t size>
  void Fixed(const char* bytes) noexcept {
    std::memcpy(at_, bytes, size);
    at_ += size;
  }
  // One of the ready-made pieces of a cell, at most kPieceMax bytes
  // (CopyPiece).
  void Piece(std::string_view piece) noexcept {
    CopyPiece(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  // "%06X" (WriteColorDigits).
  void Hex6(std::uint32_t value) noexcept {
    at_ = WriteColorDigits(value, at_);
  }
  // "%d" (WriteDecimal).
  void Decimal(int value) noexcept { at_ = WriteDecimal(value, at_); }
  // A colour made once for every cell of a row. Its eight bytes are stored
  // whatever its length, which is cheaper than a copy of the exact length:
  // the bytes past its digits are written over by the cell's next bytes,
  // Markup::kTagEnd, which the dialect makes long enough.
  void Color(const char (&digits)[kColorTextMax], int length) noexcept {
    std::memcpy(at_, digits, sizeof digits);
    at_ += length;
  }
  char* Position() const noexcept { return at_; }
  // Moves on to `end`, after bytes written at Position by someone else.
  void Skip(char* end) noexcept { at_ = end; }
  // Copies a text of at most 16 bytes that escaping leaves as it is, looked
  // at in the words it is copied with; false, writing nothing, for any
  // other. Always inlined: the escaping cell loop calls it for every cell,
  // and the compiler's own choice flips with the size of the loops around.
  [[gnu::always_inline]] bool ShortWithoutEntity(
      std::string_view text) noexcept {
    const std::size_t size = text.size();
    if (size > 16) return false;
    if (size >= 8) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + size - 8, 8);
      if (AnyReplaced<true>(head, tail)) return false;
      std::memcpy(at_, &head, 8);
      std::memcpy(at_ + size - 8, &tail, 8);
    } else {
      std::uint64_t word = 0x0101010101010101 * std::uint64_t('a');
      if (size != 0) std::memcpy(&word, text.data(), size);
      if (AnyReplaced<true>(word)) return false;
      CopyShort(at_, text.data(), size);
    }
    at_ += size;
    return true;
  }

 private:
  char* at_;
};

// A text that escaping changes, or a long one: kept out of the cell loops,
// which stay small enough to have the rest inlined.
[[gnu::noinline]] char* WriteEscapedText(std::string_view text,
                                         char* out) noexcept {
  return WriteEscaped(text, out, LineBreaks::Markup);
}

// A cell's text that is more than escaped: preformatted, in a fixed-width
// font, and cut, with its note.
struct SpecialText {
  std::string_view text;
  std::size_t leftOut = 0;
  bool preformatted = false;
};

std::size_t SpecialTextLength(const SpecialText& cell, bool escape) noexcept {
  std::size_t bytes = cell.preformatted
                          ? PieceLength(Markup::kFixedWidthOpening) +
                                PreformattedLength(cell.text, escape) +
                                PieceLength(Markup::kFixedWidthEnd)
                      : escape ? EscapedLength(cell.text, LineBreaks::Markup)
                               : cell.text.size();
  if (cell.leftOut != 0) bytes += CutNoteLength(cell.leftOut);
  return bytes;
}

[[gnu::noinline]] char* WriteSpecialText(const SpecialText& cell, bool escape,
                                         char* out) noexcept {
  Cursor at(out);
  if (cell.preformatted) {
    at.Literal(Markup::kFixedWidthOpening);
    at.Skip(WritePreformatted(cell.text, escape, at.Position()));
  } else if (escape) {
    at.Skip(WriteEscaped(cell.text, at.Position(), LineBreaks::Markup));
  } else {
    at.Text(cell.text);
  }
  if (cell.leftOut != 0) at.Skip(WriteCutNote(cell.leftOut, at.Position()));
  if (cell.preformatted) at.Literal(Markup::kFixedWidthEnd);
  return at.Position();
}

// The cells of a row, one at a time. It holds copies of the row's fields,
// not the row itself: a row is composed with stores through a char
// pointer, which may alias anything in memory, so every field read through
// a reference would be read again after every store.
class CellSource {
 public:
  explicit CellSource(const RowCells& row) noexcept
      : span_(row.span),
        showWidths_(row.font != nullptr || row.span),
        escape_(row.escape),
        givenTexts_(row.givenTexts),
        columnCount_(row.columnCount),
        columns_(row.columns),
        texts_(row.texts),
        values_(row.values),
        textCount_(row.textCount),
        maxCellBytes_(row.maxCellBytes),
        alignNumbers_(row.alignNumbers),
        mayBeSpecial_(row.styledColumns || row.maxCellBytes != 0) {}

  bool Span() const noexcept { return span_; }
  // Only cells drawn with a font and spanning cells show their widths.
  bool ShowsWidths() const noexcept { return showWidths_; }
  bool Escapes() const noexcept { return escape_; }

  std::size_t Count() const noexcept {
    return span_ ? 1 : std::size_t(columnCount_);
  }
  // A cell's text, or its number where `number` is set; `special` where
  // the text is preformatted or cut.
  struct Content {
    std::string_view text;
    const CellValue* number = nullptr;
    bool special = false;
    std::size_t leftOut = 0;
    bool preformatted = false;
  };
  // `extended`: whether the row may have cells that are special or numbers
  // that stand apart (Extended); the common rows are composed without
  // looking for either.
  template <bool extended = true>
  Content At(std::size_t i) const noexcept {
    if (!extended || !mayBeSpecial_) {
      if (!givenTexts_) return {columns_[i].Text().View()};
      if (i >= textCount_) return {};
      if (values_ == nullptr) return {texts_[i]};
      const CellValue& value = values_[i];
      if (IsNumber(value)) return {{}, &value};
      return {value.Text()};
    }
    return SpecialAt(i);
  }
  // Some cell may be preformatted or cut.
  bool MayBeSpecial() const noexcept { return mayBeSpecial_; }
  bool Extended() const noexcept {
    if (mayBeSpecial_) return true;
    if (!alignNumbers_ || values_ == nullptr) return false;
    // Most rows of values are texts alone: they need no number's head.
    for (std::size_t i = 0, count = std::min(textCount_, Count()); i < count;
         ++i) {
      if (IsNumber(values_[i])) return true;
    }
    return false;
  }
  // Whether cell `i`'s head is that of a number that stands right.
  template <bool extended = true>
  bool RightNumber(const Content& cell) const noexcept {
    return extended && alignNumbers_ && cell.number != nullptr;
  }
  // The width attribute; empty without columns.
  std::string_view Width(std::size_t i) const noexcept {
    return columns_ != nullptr ? columns_[i].Width() : std::string_view();
  }
  // What a cell that shows its width opens with after its tag, up to its
  // colour: without columns, an empty width attribute.
  template <bool extended = true>
  std::string_view HeadAfterTag(std::size_t i,
                                const Content& cell) const noexcept {
    const bool number = RightNumber<extended>(cell);
    if (columns_ != nullptr) return columns_[i].HeadAfterTag(number);
    return number ? Markup::kNumberAfterTagName : Markup::kColorAttribute;
  }
  // What a cell that shows no width opens with after its tag's name.
  std::string_view HeadAfterTagName(std::size_t i,
                                    const Content& cell) const noexcept {
    const bool number = RightNumber(cell);
    if (columns_ != nullptr) return columns_[i].HeadAfterTagName(number);
    return number ? Markup::kNumberAfterTagName : Markup::kColorAttribute;
  }
  // What a spanning cell writes after its column count: the first column's
  // alignment, then the colour attribute.
  std::string_view AfterSpan() const noexcept {
    return columns_ != nullptr ? columns_[0].HeadAfterTagName()
                               : std::string_view(Markup::kColorAttribute);
  }
  // The bytes of the cell's text.
  std::size_t TextLength(const Content& cell) const noexcept {
    if (cell.number != nullptr) {
      char digits[kNumberTextMax];
      return std::size_t(WriteNumber(*cell.number, digits) - digits);
    }
    if (cell.special) return SpecialTextLength(SpecialOf(cell), escape_);
    return escape_ ? EscapedLength(cell.text, LineBreaks::Markup)
                   : cell.text.size();
  }
  // As many bytes as the cell's text can take, counted without looking at
  // it: escaped, a byte grows at most to an entity, preformatted to a tab's
  // kept spaces.
  std::size_t TextLengthAtMost(const Content& cell) const noexcept {
    if (cell.number != nullptr) return kNumberTextMax;
    if (!escape_ && !cell.special) return cell.text.size();
    const std::size_t growth = !escape_            ? 1
                               : cell.preformatted ? kPreformattedLongest
                                                   : kLongestReplacement;
    if (cell.text.size() > (SIZE_MAX - kSpecialMax) / growth) return SIZE_MAX;
    return cell.text.size() * growth + (cell.special ? kSpecialMax : 0);
  }
  // Numbers hold nothing to escape.
  template <bool extended = true>
  [[gnu::always_inline]] void WriteText(Cursor& out,
                                        const Content& cell) const noexcept {
    if (cell.number != nullptr) {
      out.Skip(WriteNumber(*cell.number, out.Position()));
    } else if (extended && cell.special) {
      out.Skip(WriteSpecialText(SpecialOf(cell), escape_, out.Position()));
    } else if (!escape_) {
      out.Bytes(cell.text.data(), cell.text.size());
    } else if (!out.ShortWithoutEntity(cell.text)) {
      out.Skip(WriteEscapedText(cell.text, out.Position()));
    }
  }

 private:
  const bool span_;
  const bool showWidths_;
  const bool escape_;
  const bool givenTexts_;
  const int columnCount_;
  const TableColumn* const columns_;
  const std::string_view* const texts_;
  const CellValue* const values_;
  const std::size_t textCount_;
  const std::size_t maxCellBytes_;
  const bool alignNumbers_;
  // Some cell may be preformatted or cut.
  const bool mayBeSpecial_;

  // What a special text adds besides its own bytes, at most.
  static constexpr std::size_t kSpecialMax =
      PieceLength(Markup::kFixedWidthOpening) + kCutNoteMax +
      PieceLength(Markup::kFixedWidthEnd);

  // At for a row whose cells may be preformatted or cut: kept apart, so
  // that the common rows look at neither.
  [[gnu::noinline]] Content SpecialAt(std::size_t i) const noexcept {
    if (!givenTexts_) {
      const TableColumn& column = columns_[i];
      return Special({column.Text().View()}, i, column.LeftOut());
    }
    if (i >= textCount_) return Special({}, i, 0);
    if (values_ == nullptr) return Cut({texts_[i]}, i);
    const CellValue& value = values_[i];
    if (IsNumber(value)) return {{}, &value};
    return Cut({value.Text()}, i);
  }
  static SpecialText SpecialOf(const Content& cell) noexcept {
    return {cell.text, cell.leftOut, cell.preformatted};
  }
  // `cell` of column `i`, `leftOut` bytes of its text cut off, marked
  // special where it is preformatted or cut.
  Content Special(Content cell, std::size_t i,
                  std::size_t leftOut) const noexcept {
    // An empty text shows as an empty cell: a TT of nothing is no markup.
    cell.preformatted = columns_ != nullptr && columns_[i].Preformatted() &&
                        (!cell.text.empty() || leftOut != 0);
    cell.leftOut = leftOut;
    cell.special = cell.preformatted || leftOut != 0;
    return cell;
  }
  // A given text, cut to the cap.
  Content Cut(Content cell, std::size_t i) const noexcept {
    std::size_t leftOut = 0;
    if (maxCellBytes_ != 0 && cell.text.size() > maxCellBytes_) {
      const std::size_t size = cell.text.size();
      cell.text = CutAtCharacter(cell.text, maxCellBytes_);
      leftOut = size - cell.text.size();
    }
    return Special(cell, i, leftOut);
  }
};

// The head of a spanning cell, of SpanHead::kMaxLength bytes at most: the
// data or `header` cell's tag, `width`, then the column span of
// `columnCount` and `afterSpan`; returns its end.
char* WriteSpanHead(char* out, bool header, std::string_view width,
                    int columnCount, std::string_view afterSpan) noexcept {
  Cursor at(out);
  if (header) {
    at.Literal(Markup::kHeaderTag);
  } else {
    at.Literal(Markup::kDataTag);
  }
  at.Text(width);
  at.Literal(Markup::kColumnSpan);
  at.Decimal(columnCount);
  at.Literal(Markup::kColumnSpanValueEnd);
  at.Text(afterSpan);
  return at.Position();
}

// The head of a spanning `row`'s cell up to its colour: the table's
// (RowCells::spanHead), or where the row brings none or is a header's, one
// made in `own`. Always inlined: a call costs a spanning row more than its
// head.
[[gnu::always_inline]] inline std::string_view SpanHeadOf(
    const RowCells& row, const CellSource& cells,
    char (&own)[SpanHead::kMaxLength]) noexcept {
  if (row.spanHead != nullptr && !row.header) return row.spanHead->View();
  const char* const end = WriteSpanHead(own, row.header, cells.Width(0),
                                        row.columnCount, cells.AfterSpan());
  return {own, std::size_t(end - own)};
}

}  // namespace

const FontOpening& FontOpening::For(const CellFont& font) noexcept {
  if (composed_ && font.size == size_ && font.color.value == color_) {
    return *this;
  }
  return Compose(font);
}

const FontOpening& FontOpening::Compose(const CellFont& font) noexcept {
  Cursor out(text_);
  out.Literal(Markup::kTagEnd);
  out.Literal(Markup::kFontSize);
  out.Decimal(font.size);
  out.Literal(Markup::kFontColor);
  out.Hex6(font.color.value);
  out.Literal(Markup::kTagEnd);
  length_ = std::size_t(out.Position() - text_);
  size_ = font.size;
  color_ = font.color.value;
  composed_ = true;
  return *this;
}

void SpanHead::Make(int columnCount, std::string_view width,
                    std::string_view afterSpan) noexcept {
  length_ = std::size_t(
      WriteSpanHead(text_, false, width, columnCount, afterSpan) - text_);
}

namespace {

// What every cell of a row shares, worked out once a row. A cell is its
// head (up to the colour), the colour, what follows the colour (the end of
// the tag, and a font's opening), its text, and a font's end: all but the
// colour and the text ready-made, the heads of rows with widths by their
// columns.
struct CellPlan {
  CellPlan(const RowCells& row, RgbColor background) noexcept
      : cells(row),
        header(row.header),
        font(row.font != nullptr),
        styled(row.styledColumns),
        tagName(row.header ? Markup::kHeaderTagName : Markup::kDataTagName),
        afterColor(row.font != nullptr ? row.font->AfterColor()
                                       : std::string_view(Markup::kTagEnd)) {
    colorLength = HexDigits(background.value);
    if (row.span) {
      head = SpanHeadOf(row, cells, spanHead_);
    } else if (!cells.ShowsWidths()) {
      head = row.header ? Markup::kHeaderHead : Markup::kDataHead;
    }
    afterHead = std::size_t(colorLength) + afterColor.size() +
                (font ? PieceLength(Markup::kFontEnd) : 0);
    ends =
        row.rowOpening.size() + (row.span ? 0 : PieceLength(Markup::kRowEnd));
  }
  CellPlan(const CellPlan&) = delete;
  CellPlan& operator=(const CellPlan&) = delete;

  // Makes the colour's text, which only writing the row needs.
  void MakeColor(RgbColor background) noexcept {
    Cursor(color).Hex6(background.value);
  }

  // Whether each cell's head is the row's tag and its column's head after
  // it, of a row with widths; else every cell has `head`.
  bool ColumnHeads() const noexcept {
    return cells.ShowsWidths() && !cells.Span();
  }
  // Whether a cell of a row without widths opens with its tag's name and
  // its column's head after it, rather than the row's head.
  template <bool extended = true>
  bool OwnHead(const CellSource::Content& cell) const noexcept {
    return extended && (styled || cells.RightNumber(cell));
  }
  std::size_t HeadLength(std::size_t i,
                         const CellSource::Content& cell) const noexcept {
    if (cells.Span()) return head.size();
    if (ColumnHeads()) {
      return (header ? PieceLength(Markup::kHeaderTag)
                     : PieceLength(Markup::kDataTag)) +
             cells.HeadAfterTag(i, cell).size();
    }
    if (OwnHead(cell)) {
      return tagName.size() + cells.HeadAfterTagName(i, cell).size();
    }
    return head.size();
  }

  // The bytes of cell `i`.
  std::size_t CellBytes(std::size_t i,
                        const CellSource::Content& cell) const noexcept {
    std::size_t bytes = HeadLength(i, cell) + afterHead;
    Add(bytes, cells.TextLength(cell));
    return bytes;
  }

  CellSource cells;
  bool header;
  bool font;
  bool styled;               // every cell opens with its column's head
  std::string_view tagName;  // of a cell that opens with its own head
  std::string_view head;     // of every cell, but of a row with widths
  std::string_view afterColor;
  char color[kColorTextMax] = {};
  int colorLength = 0;
  std::size_t afterHead = 0;  // bytes of every cell but its head and text
  std::size_t ends = 0;       // of the row's opening and end

 private:
  char spanHead_[SpanHead::kMaxLength];  // a spanning head made for the row
};

// Whether cell `i` fits the `left` bytes of room, all but its text counted
// in `fixed`. A text that must be looked at (escaped, or a number) is looked
// at once, as it is written, where the room left holds it however it grows;
// only otherwise is it counted first.
// `mayEscape`: whether the row may escape its texts at all.
template <bool mayEscape, bool extended = false>
[[gnu::always_inline]] inline bool CellFits(const CellPlan& plan,
                                            const CellSource& cells,
                                            std::size_t i,
                                            const CellSource::Content& cell,
                                            std::size_t fixed,
                                            std::size_t left) noexcept {
  if ((!mayEscape || !cells.Escapes()) && cell.number == nullptr &&
      !(extended && cell.special)) {
    return cell.text.size() <= left && fixed <= left - cell.text.size();
  }
  const std::size_t most = cells.TextLengthAtMost(cell);
  return (most <= left && fixed <= left - most) ||
         plan.CellBytes(i, cell) <= left;
}

// The tag that a cell showing its width opens with, data or `header`.
template <bool header>
void WriteCellTag(Cursor& at) noexcept {
  if constexpr (header) {
    at.Literal(Markup::kHeaderTag);
  } else {
    at.Literal(Markup::kDataTag);
  }
}

// The cells of every row but the plain ones (WritePlainRow). A row drawn
// in a `font` shows widths: each cell opens with the tag of a data or
// `header` cell, picked once for the row, then its column's head after the
// tag, and a font's opening and end go around each text. Without a font
// every cell has the plan's head but where it opens with its own. The
// place of each cell's colour goes to `colorAt` unless it is null, counted
// from `row`. An `extended` row's cells may be special and its numbers
// stand apart, each cell then opening with its own head.
// Each head is WriteCellHead's, written here from its pieces with the
// row's colour made once (CellPlan::MakeColor) and stored whole: the heads
// are the row's colour's and may be each cell's own, so that none made
// ahead for a table and its colours, as the flat pass copies, would serve,
// and a head made for each cell would write its colour again every time.
template <bool font, bool header, bool extended>
char* WriteCells(const CellPlan& plan, char* out, std::size_t left,
                 const char* row, std::size_t* colorAt) noexcept {
  const CellSource cells = plan.cells;
  const std::string_view rowHead = plan.head;
  const std::string_view afterColor = plan.afterColor;
  const std::size_t afterHead = plan.afterHead;
  char color[sizeof plan.color];
  std::memcpy(color, plan.color, sizeof color);
  const int colorLength = plan.colorLength;
  constexpr std::size_t kTagLength =
      header ? PieceLength(Markup::kHeaderTag) : PieceLength(Markup::kDataTag);
  Cursor at(out);
  for (std::size_t i = 0, count = cells.Count(); i < count; ++i) {
    const CellSource::Content cell = cells.template At<extended>(i);
    const bool ownHead = !font && plan.template OwnHead<extended>(cell);
    const std::string_view head =
        font      ? cells.template HeadAfterTag<extended>(i, cell)
        : ownHead ? cells.HeadAfterTagName(i, cell)
                  : rowHead;
    const std::size_t tag = font      ? kTagLength
                            : ownHead ? plan.tagName.size()
                                      : 0;
    const std::size_t fixed = tag + head.size() + afterHead;
    if (!CellFits<true, extended>(plan, cells, i, cell, fixed, left)) {
      return nullptr;
    }
    char* const start = at.Position();
    if (font) WriteCellTag<header>(at);
    if (ownHead) at.Piece(plan.tagName);
    at.Piece(head);
    if (colorAt != nullptr) colorAt[i] = std::size_t(at.Position() - row);
    at.Color(color, colorLength);
    if (font) {
      at.Piece(afterColor);
    } else {
      at.Literal(Markup::kTagEnd);
    }
    cells.template WriteText<extended>(at, cell);
    if (font) at.Literal(Markup::kFontEnd);
    left -= std::size_t(at.Position() - start);
  }
  return at.Position();
}

// The loop of a rarer kind of row, kept out of WriteRow: inlined there,
// its registers cost the loops of the common rows (data rows in a font) a
// few instructions a cell.
[[gnu::noinline]] char* WriteHeaderFontCells(const CellPlan& plan, char* out,
                                             std::size_t left, const char* row,
                                             std::size_t* colorAt) noexcept {
  return WriteCells<true, true, false>(plan, out, left, row, colorAt);
}
// Rows whose cells may be special or numbers that stand apart, of every
// kind.
[[gnu::noinline]] char* WriteExtendedCells(const CellPlan& plan, char* out,
                                           std::size_t left, const char* row,
                                           std::size_t* colorAt) noexcept {
  if (!plan.font) {
    return WriteCells<false, false, true>(plan, out, left, row, colorAt);
  }
  return plan.header
             ? WriteCells<true, true, true>(plan, out, left, row, colorAt)
             : WriteCells<true, false, true>(plan, out, left, row, colorAt);
}

// Whether the text of `cell` takes at most `left` bytes, looked at only
// where its length is not known without it.
[[gnu::always_inline]] inline bool TextFits(const CellSource& cells,
                                            const CellSource::Content& cell,
                                            std::size_t left) noexcept {
  if (!cells.Escapes() && cell.number == nullptr && !cell.special) {
    return cell.text.size() <= left;
  }
  return cells.TextLengthAtMost(cell) <= left || cells.TextLength(cell) <= left;
}

// A spanning row, as WriteRow writes it: its one cell needs none of the
// plan that the cell loops share, which would cost it more than its bytes.
// Always inlined into WriteRow: a call of its own costs a spanning row more
// than the registers it shares there with the cell loops.
// The flat pass writes the same pieces (PlainRowComposer::ComposeSpan) from
// a cell head made once for the table in the spanning colour, copied whole
// into room with SpanCellHead::kRoom bytes of slack. This writer stays for
// the rows that cannot be made so: a colour of the row's own (a highlight,
// or one given under the lock by Recolor, whose place it notes), a number
// or a capped or preformatted cell, and exact room: ComposeAt writes into
// memory measured to the byte, where a whole copy would spill.
template <bool extended>
[[gnu::always_inline]] inline char* WriteSpanRow(
    const RowCells& row, RgbColor background, char* out, std::size_t room,
    std::size_t* colorAt) noexcept {
  const CellSource cells(row);
  char ownHead[SpanHead::kMaxLength];
  const std::string_view head = SpanHeadOf(row, cells, ownHead);
  const bool font = row.font != nullptr;
  const std::string_view afterColor =
      font ? row.font->AfterColor() : std::string_view(Markup::kTagEnd);
  const std::size_t fixed = row.rowOpening.size() + head.size() +
                            std::size_t(HexDigits(background.value)) +
                            afterColor.size() +
                            (font ? PieceLength(Markup::kFontEnd) : 0);
  const CellSource::Content cell = cells.template At<extended>(0);
  if (fixed > room || !TextFits(cells, cell, room - fixed)) return nullptr;
  Cursor at(out);
  at.Piece(row.rowOpening);
  if (colorAt != nullptr) {
    *colorAt = std::size_t(at.Position() - out) + head.size();
  }
  at.Skip(WriteCellHead(head, background.value, afterColor, at.Position()));
  cells.template WriteText<extended>(at, cell);
  if (font) at.Literal(Markup::kFontEnd);
  return at.Position();
}

// A spanning row whose cell may be special, kept out of WriteRow as the
// rarer loops are.
[[gnu::noinline]] char* WriteExtendedSpanRow(const RowCells& row,
                                             RgbColor background, char* out,
                                             std::size_t room,
                                             std::size_t* colorAt) noexcept {
  return WriteSpanRow<true>(row, background, out, room, colorAt);
}

// How many of the values of `row` are numbers that stand right, each
// opening with a number's head.
std::size_t RightNumbers(const RowCells& row) noexcept {
  if (!row.alignNumbers || row.values == nullptr) return 0;
  std::size_t numbers = 0;
  const std::size_t count =
      std::min(row.textCount, std::size_t(row.columnCount));
  for (std::size_t i = 0; i < count; ++i) numbers += IsNumber(row.values[i]);
  return numbers;
}

// A plain row whose numbers stand right, as WritePlainRow writes it: out
// of line, so that the rows of texts alone keep their registers. With no
// column of its own alignment (RowCells::styledColumns), a number's head
// is the tag's name and Markup::kNumberAfterTagName.
[[gnu::noinline]] char* WriteRightNumbersRow(const RowCells& row,
                                             RgbColor background,
                                             const PlainRowPiece& head,
                                             std::size_t numbers, char* out,
                                             std::size_t room,
                                             std::size_t* colorAt) noexcept {
  const std::string_view tag(row.header ? Markup::kHeaderTagName
                                        : Markup::kDataTagName);
  FontCellHead number;
  std::memcpy(number.text, tag.data(), tag.size());
  number.length =
      std::size_t(WriteCellHead(Markup::kNumberAfterTagName, background.value,
                                Markup::kTagEnd, number.text + tag.size()) -
                  number.text);
  const std::size_t cellCount = std::size_t(row.columnCount);
  const flat_pass::ExactNumberHeads heads{
      head,
      cellCount,
      colorAt,
      number,
      tag.size() + PieceLength(Markup::kNumberAfterTagName),
      row.values,
      numbers};
  const flat_pass::GivenCells source{row.values};
  return row.escape
             ? flat_pass::WriteRow<true>(row.rowOpening, heads, source,
                                         row.textCount, cellCount, out, room)
             : flat_pass::WriteRow<false>(row.rowOpening, heads, source,
                                          row.textCount, cellCount, out, room);
}

// A plain row: no font, so no widths, and no cell special, its cells
// opening with one head, or a number's that stands right with another.
// It is the flat pass's (flat_pass::WriteRow), as the rows of the log's
// ready-made heads are, with its pieces copied to their exact bytes, since
// this composer writes into room measured to the byte, and its heads made
// for the row's own colour.
[[gnu::noinline]] char* WritePlainRow(const RowCells& row, RgbColor background,
                                      char* out, std::size_t room,
                                      std::size_t* colorAt) noexcept {
  const std::size_t cellCount = std::size_t(row.columnCount);
  PlainRowPiece head;
  head.length = std::size_t(
      WritePlainCellHead(row.header, background.value, head.text) - head.text);
  if (const std::size_t numbers = RightNumbers(row)) {
    return WriteRightNumbersRow(row, background, head, numbers, out, room,
                                colorAt);
  }
  return flat_pass::WriteRowOf<flat_pass::GivenCells>(
      row.rowOpening, flat_pass::ExactHead{head, cellCount, colorAt}, row,
      row.columns, cellCount, out, room);
}

// A row that does not span, as WriteRow writes it.
char* WriteCellRow(const RowCells& row, RgbColor background, char* out,
                   std::size_t room, std::size_t* colorAt) noexcept {
  if (row.font == nullptr && !CellSource(row).MayBeSpecial()) {
    return WritePlainRow(row, background, out, room, colorAt);
  }
  CellPlan plan(row, background);
  if (plan.ends > room) return nullptr;
  plan.MakeColor(background);
  constexpr std::size_t kEndLength = PieceLength(Markup::kRowEnd);
  Cursor opening(out);
  opening.Piece(row.rowOpening);
  char* const cells = opening.Position();
  const std::size_t left = room - plan.ends;
  char* end;
  if (plan.cells.Extended()) {
    end = WriteExtendedCells(plan, cells, left, out, colorAt);
  } else {
    end = plan.header
              ? WriteHeaderFontCells(plan, cells, left, out, colorAt)
              : WriteCells<true, false, false>(plan, cells, left, out, colorAt);
  }
  if (end == nullptr) return nullptr;
  std::memcpy(end, Markup::kRowEnd, kEndLength);
  return end + kEndLength;
}

// Writes the row to `out`, and where each cell's colour begins to `colorAt`
// unless it is null; returns the end of the row, or null if it takes more
// than `room` bytes. The two kinds of row are written apart, so that a
// spanning row, which is short, does not pay for the many registers that
// the cell loops take.
char* WriteRow(const RowCells& row, RgbColor background, char* out,
               std::size_t room, std::size_t* colorAt) noexcept {
  if (!row.span) return WriteCellRow(row, background, out, room, colorAt);
  return row.styledColumns || row.maxCellBytes != 0
             ? WriteExtendedSpanRow(row, background, out, room, colorAt)
             : WriteSpanRow<false>(row, background, out, room, colorAt);
}

}  // namespace

std::size_t RowComposer::Measure(const RowCells& row,
                                 RgbColor background) noexcept {
  const CellPlan plan(row, background);
  std::size_t total = plan.ends;
  for (std::size_t i = 0, count = plan.cells.Count(); i < count; ++i) {
    Add(total, plan.CellBytes(i, plan.cells.At(i)));
  }
  return total;
}

bool RowComposer::FitsInline(const RowCells& row, std::size_t bytes) noexcept {
  return bytes <= kInlineBytes && CellSource(row).Count() <= kInlineCells;
}

void RowComposer::ComposeAt(const RowCells& row, RgbColor background,
                            char* out) noexcept {
  WriteRow(row, background, out, SIZE_MAX, nullptr);
}

char* RowComposer::ComposeWithin(const RowCells& row, RgbColor background,
                                 char* out, std::size_t room) noexcept {
  if (CellSource(row).Count() > kInlineCells) return nullptr;
  return WriteRow(row, background, out, std::min(room, kInlineBytes), nullptr);
}

bool RowComposer::Compose(const RowCells& row, RgbColor background) noexcept {
  const std::size_t count = CellSource(row).Count();
  // Most rows fit the composer's own memory: composed there in one pass,
  // they need not be measured first.
  char* end = count <= kInlineCells ? WriteRow(row, background, inlineBytes_,
                                               kInlineBytes, inlineSlots_)
                                    : nullptr;
  if (end != nullptr) {
    data_ = inlineBytes_;
    slots_ = inlineSlots_;
  } else {
    const std::size_t total = Measure(row, background);
    if (!Reserve(total, count)) {
      size_ = 0;
      cellCount_ = 0;
      return false;
    }
    end = WriteRow(row, background, data_, total, slots_);
  }
  size_ = std::size_t(end - data_);
  cellCount_ = count;
  color_ = background.value;
  colorDigits_ = HexDigits(background.value);
  return true;
}

bool RowComposer::Recolor(RgbColor background) noexcept {
  if (background.value == color_) return true;
  if (HexDigits(background.value) != colorDigits_) return false;
  color_ = background.value;
  for (std::size_t i = 0; i < cellCount_; ++i) {
    Cursor(data_ + slots_[i]).Hex6(background.value);
  }
  return true;
}

bool RowComposer::Reserve(std::size_t bytes, std::size_t cells) noexcept {
  if (bytes == SIZE_MAX) return false;  // saturated: no such row fits
  if (bytes > kInlineBytes && bytes > heapBytesSize_) {
    heapBytes_.reset(new (std::nothrow) char[bytes]);
    heapBytesSize_ = heapBytes_ ? bytes : 0;
    if (!heapBytes_) return false;
  }
  if (cells > kInlineCells && cells > heapSlotsSize_) {
    heapSlots_.reset(new (std::nothrow) std::size_t[cells]);
    heapSlotsSize_ = heapSlots_ ? cells : 0;
    if (!heapSlots_) return false;
  }
  data_ = bytes > kInlineBytes ? heapBytes_.get() : inlineBytes_;
  slots_ = cells > kInlineCells ? heapSlots_.get() : inlineSlots_;
  return true;
}

}  // namespace tablelog::detail
