#ifndef TABLELOG_DETAIL_LOG_ROW_REQUEST_H_
#define TABLELOG_DETAIL_LOG_ROW_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "detail/markup/row_composer.h"
#include "detail/markup/table_column.h"
#include "detail/threads/table_shape.h"
#include "tablelog/html_log.h"

namespace tablelog::detail {

// One row as its caller gave it, made once at the public call and not
// changed after: its cells (the column texts, or given texts or values),
// its kind, its font, its own highlight and whether its texts are escaped.
struct RowRequest {
  RowKind kind = RowKind::Data;
  const CellFont* font = nullptr;
  // RowStyle::highlight: this row only, leaving a pending one for the next.
  std::optional<RgbColor> ownHighlight;
  bool givenTexts = false;  // else the cells show the column texts
  const std::string_view* texts = nullptr;
  const CellValue* values = nullptr;  // in place of texts
  std::size_t count = 0;              // given texts or values
  bool escape = false;

  static RowRequest OfColumns(const CellFont* font, RowKind kind,
                              bool escape) noexcept {
    RowRequest row;
    row.kind = kind;
    row.font = font;
    row.escape = escape;
    return row;
  }
  static RowRequest OfTexts(const std::string_view* texts, std::size_t count,
                            const RowStyle& style, bool escape) noexcept {
    RowRequest row = Given(style, count, escape);
    row.texts = texts;
    return row;
  }
  static RowRequest OfValues(const CellValue* values, std::size_t count,
                             const RowStyle& style, bool escape) noexcept {
    RowRequest row = Given(style, count, escape);
    row.values = values;
    return row;
  }

  bool IsSpan() const noexcept { return kind == RowKind::Span; }
  // Whether the row counts in the alternation of colours and takes a
  // pending highlight: every row but a spanning one.
  bool IsCounted() const noexcept { return !IsSpan(); }

 private:
  static RowRequest Given(const RowStyle& style, std::size_t count,
                          bool escape) noexcept {
    RowRequest row;
    row.kind = style.kind;
    row.font = style.font;
    row.ownHighlight = style.highlight;
    row.givenTexts = true;
    row.count = count;
    row.escape = escape;
    return row;
  }
};

// The table a row lands in, as one snapshot: its shape (column count and
// whether any width is set), and, taken under the lock, its columns and
// the head of its spanning rows. Read from the gate's word or the shared
// shape, it has no columns: a row that needs their widths takes the lock.
struct TableSnapshot {
  TableShape shape;
  const TableColumn* columns = nullptr;
  const SpanHead* spanHead = nullptr;
};

// Whether `row` fits `table`: a table there, no more cells than it has
// columns, and a spanning row of one text at most across a column or more.
inline bool Fits(const RowRequest& row, const TableSnapshot& table) noexcept {
  return table.shape.Fits(row.givenTexts ? row.count : 0, row.kind);
}

// Whether `row` is composed the same without the table's columns: it shows
// no width attribute, which font rows and spanning rows write.
inline bool NeedsNoColumns(const RowRequest& row,
                           const TableSnapshot& table) noexcept {
  return (row.font == nullptr && !row.IsSpan()) || !table.shape.HasWidths();
}

// The composer's view of `row` in `table`, its font's opening `font`.
inline RowCells CellsOf(const RowRequest& row, const TableSnapshot& table,
                        const FontOpening* font) noexcept {
  RowCells cells;
  cells.header = row.kind == RowKind::Header;
  cells.span = row.IsSpan();
  cells.font = font;
  cells.spanHead = table.spanHead;
  cells.columnCount = table.shape.ColumnCount();
  cells.columns = table.columns;
  cells.givenTexts = row.givenTexts;
  cells.texts = row.texts;
  cells.values = row.values;
  cells.textCount = row.count;
  cells.escape = row.escape;
  return cells;
}

// The backgrounds of a document's rows, and the one place a row's colour is
// decided.
struct RowColors {
  RgbColor even = 0xFFFFFF;
  RgbColor odd = 0xF0F0F0;
  RgbColor span = 0x80FF80;

  // A highlight draws its colour; else a spanning row its own, and a
  // counted row that of its parity.
  RgbColor For(const RowRequest& row, std::optional<RgbColor> highlight,
               bool oddRow) const noexcept {
    if (highlight) return *highlight;
    if (row.IsSpan()) return span;
    return oddRow ? odd : even;
  }
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_ROW_REQUEST_H_
