#ifndef TABLELOG_DETAIL_LOG_ROW_REQUEST_H_
#define TABLELOG_DETAIL_LOG_ROW_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "detail/markup/row_composer.h"
#include "detail/markup/table_column.h"
#include "detail/threads/table_shape.h"
#include "tablelog/cell_value.h"
#include "tablelog/options.h"

namespace tablelog::detail {

// What the document decides of each of its rows, set by Open.
struct RowRules {
  bool escape = false;
  bool alignNumbers = false;
  std::string_view rowOpening = Markup::kRowOpening;
  std::size_t maxCellBytes = 0;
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

// One row as its caller gave it, made once at the public call and not
// changed after: its cells (the column texts, or given texts or values) and
// their escaping, as the composer reads them, its kind, its font and its own
// highlight. Only the table it lands in is left for LandIn, which the row's
// writer calls once the table is known.
struct RowRequest {
  // header, span, givenTexts, texts, values, textCount and escape; the
  // column texts' rows have no textCount.
  RowCells cells;
  const CellFont* font = nullptr;
  // RowStyle::highlight, the caller's for the call: this row only, leaving
  // a pending one for the next.
  const RgbColor* ownHighlight = nullptr;

  static RowRequest OfColumns(const CellFont* font, RowKind kind,
                              const RowRules& rules) noexcept {
    return RowRequest(kind, font, rules, nullptr, nullptr, nullptr, 0, false);
  }
  static RowRequest OfTexts(const std::string_view* texts, std::size_t count,
                            const RowStyle& style,
                            const RowRules& rules) noexcept {
    return RowRequest(style.kind, style.font, rules, OwnHighlight(style), texts,
                      nullptr, count, true);
  }
  static RowRequest OfValues(const CellValue* values, std::size_t count,
                             const RowStyle& style,
                             const RowRules& rules) noexcept {
    return RowRequest(style.kind, style.font, rules, OwnHighlight(style),
                      nullptr, values, count, true);
  }

  // The composer's view of the row landed in `table`, its font's opening
  // `opening`: the part of the cells that the table gives is written here,
  // in place, so that no row is copied on its way to the document.
  const RowCells& LandIn(const TableSnapshot& table,
                         const FontOpening* opening) noexcept {
    cells.font = opening;
    cells.spanHead = table.spanHead;
    cells.columnCount = table.shape.ColumnCount();
    cells.columns = table.columns;
    cells.styledColumns = table.shape.IsStyled();
    return cells;
  }

  bool IsSpan() const noexcept { return cells.span; }
  // Whether the row counts in the alternation of colours and takes a
  // pending highlight: every row but a spanning one.
  bool IsCounted() const noexcept { return !cells.span; }

 private:
  // Every field once: the row is made for every call, and a whole object
  // cleared first costs a loop of stores.
  RowRequest(RowKind kind, const CellFont* rowFont, const RowRules& rules,
             const RgbColor* highlight, const std::string_view* texts,
             const CellValue* values, std::size_t count,
             bool givenTexts) noexcept
      : cells{kind == RowKind::Header,
              kind == RowKind::Span,
              nullptr,
              nullptr,
              0,
              nullptr,
              givenTexts,
              texts,
              values,
              count,
              rules.escape,
              rules.alignNumbers,
              rules.rowOpening,
              rules.maxCellBytes},
        font(rowFont),
        ownHighlight(highlight) {}

  static const RgbColor* OwnHighlight(const RowStyle& style) noexcept {
    return style.highlight ? &*style.highlight : nullptr;
  }
};

// Whether `row` fits `table`: a table there, no more cells than it has
// columns, and a spanning row of one text at most across a column or more.
inline bool Fits(const RowRequest& row, const TableSnapshot& table) noexcept {
  return table.shape.Fits(row.cells.textCount, row.IsSpan());
}

// Whether `row` is composed the same without the table's columns: it shows
// no width attribute, which font rows and spanning rows write, and no
// column has an alignment or style of its own.
inline bool NeedsNoColumns(const RowRequest& row,
                           const TableSnapshot& table) noexcept {
  return !table.shape.IsStyled() &&
         ((row.font == nullptr && !row.IsSpan()) || !table.shape.HasWidths());
}

// How a row is drawn: where its colour comes from, the colour, and the
// parity of its place, which picks the head of a row drawn in a row colour.
struct RowPaint {
  enum class Source : unsigned char { Parity, Highlight, Span };
  Source source = Source::Parity;
  bool odd = false;
  RgbColor color;

  bool ByParity() const noexcept { return source == Source::Parity; }
  bool ByHighlight() const noexcept { return source == Source::Highlight; }
};

// The backgrounds of a document's rows, and the one place a row's colour is
// decided: every row, under the lock, past the gate or composed ahead, is
// drawn in what Paint says.
struct RowColors {
  RgbColor even = 0xFFFFFF;
  RgbColor odd = 0xF0F0F0;
  RgbColor span = 0x80FF80;

  // A row's own highlight draws its colour, else a pending one (`pending`,
  // null for none); else a spanning row is drawn in its own colour, and a
  // counted row in that of the parity of its place, `oddPlace`. Inline
  // where it is asked: every row is painted.
  [[gnu::always_inline]] RowPaint Paint(const RowRequest& row,
                                        const RgbColor* pending,
                                        bool oddPlace) const noexcept {
    const RgbColor* highlight =
        row.ownHighlight != nullptr ? row.ownHighlight : pending;
    if (highlight != nullptr) {
      return {RowPaint::Source::Highlight, oddPlace, *highlight};
    }
    if (row.IsSpan()) return {RowPaint::Source::Span, oddPlace, span};
    return {RowPaint::Source::Parity, oddPlace, oddPlace ? odd : even};
  }
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_ROW_REQUEST_H_
