#include "detail/markup/plain_row.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "detail/markup/plain_row_pass.h"
#include "detail/markup/row_pieces.h"

namespace tablelog::detail {

namespace {

using namespace flat_pass;

// A spanning row: the opening, the one cell's head (WriteCellHead, made
// ahead) and its text, and no row end, as the general composer writes
// the spanning rows that this cannot take.
template <bool escape, bool inFont, typename Texts>
char* WriteSpanRow(const PlainRowPiece& opening, const SpanCellHead& head,
                   Texts source, std::size_t textCount, char* out,
                   std::size_t room) noexcept {
  // The most bytes one byte of text may become. The room left is divided by it: with 100 bytes
  // left and a growth of 6, a text of 16 bytes passes and one of 17 does not.
  constexpr std::size_t kGrowth = escape ? kLongestReplacement : 1;
  constexpr std::size_t kFontEndLength = PieceLength(Markup::kFontEnd);
  const std::size_t fixed = opening.length + head.length +
                            (inFont ? kFontEndLength : 0) + SpanCellHead::kRoom;
  // Checked before the subtraction, which is unsigned and would wrap to a huge room.
  if (fixed > room) return nullptr;
  const std::size_t left = room - fixed;
  std::memcpy(out, opening.text, sizeof opening.text);
  char* at = out + opening.length;
  std::memcpy(at, head.text, sizeof head.text);
  at += head.length;
  if (textCount != 0) {
    std::string_view text;
    // Get fails for a value that is a number. By then the opening and head are in `out`, so a null
    // return leaves it partly written over.
    if (!source.Get(0, text) || text.size() > left / kGrowth) return nullptr;
    if constexpr (escape) {
      at = WriteEscapedCell(text, at);
    } else {
      at = Copy(at, text.data(), text.size());
    }
  }
  if constexpr (inFont) {
    // Its eight bytes, the last one past the row's end.
    std::memcpy(at, Markup::kFontEnd, sizeof Markup::kFontEnd);
    at += kFontEndLength;
  }
  return at;
}

// `piece` in a room of its own, the bytes past it zeros.
template <typename Piece = PlainRowPiece>
Piece MakePiece(std::string_view piece) noexcept {
  Piece made;
  // Nothing is checked here: the caller must know that `piece` fits the room of `Piece`.
  std::memcpy(made.text, piece.data(), piece.size());
  made.length = piece.size();
  return made;
}

// The head of a column's cell: `tag`, the column's `afterTag`, the colour
// and `afterColor`. False, leaving `head` as it was, where it does not fit.
template <typename Head>
bool MakeColumnHead(std::string_view tag, std::string_view afterTag,
                    RgbColor color, std::string_view afterColor,
                    Head& head) noexcept {
  // Composed in the room of the largest head, then kept in its own.
  static_assert(Head::kRoom <= FontCellHead::kRoom);
  char text[FontCellHead::kRoom];
  if (tag.size() + afterTag.size() + kColorTextMax + afterColor.size() >
      sizeof text) {
    return false;
  }
  std::memcpy(text, tag.data(), tag.size());
  const char* const end =
      WriteCellHead(afterTag, color.value, afterColor, text + tag.size());
  if (std::size_t(end - text) > Head::kRoom) return false;
  head = MakePiece<Head>({text, std::size_t(end - text)});
  return true;
}

// The head of a spanning row's cell (WriteCellHead), which fits a
// SpanCellHead.
SpanCellHead MakeSpanCellHead(std::string_view spanHead, RgbColor color,
                              std::string_view afterColor) noexcept {
  char text[SpanCellHead::kRoom];
  const char* const end =
      WriteCellHead(spanHead, color.value, afterColor, text);
  return MakePiece<SpanCellHead>({text, std::size_t(end - text)});
}

}  // namespace

PlainRowPiece MakeCellHead(bool header, RgbColor color) noexcept {
  PlainRowPiece head;
  head.length = std::size_t(WritePlainCellHead(header, color.value, head.text) -
                            head.text);
  return head;
}

void PlainRowComposer::Make(std::string_view opening, RgbColor even,
                            RgbColor odd) noexcept {
  opening_ = MakePiece(opening);
  // The flags serve as indexes, here and in CellHead: false is a data cell or the even colour,
  // true a header cell or the odd one.
  for (const bool header : {false, true}) {
    heads_[header][0] = MakeCellHead(header, even);
    heads_[header][1] = MakeCellHead(header, odd);
  }
}

char* PlainRowComposer::ComposeInFont(const RowCells& row,
                                      const TableColumn* columns,
                                      const FontCellHeads& heads,
                                      std::size_t cellCount, bool odd,
                                      char* out,
                                      std::size_t room) const noexcept {
  // The heads themselves lie in `columns`; `heads` gives only their total length, so it must have
  // been made for these columns and this kind of row.
  return WriteRowOf(opening_, OwnHeads{columns, odd, heads.TotalLength(odd)},
                    row, columns, cellCount, out, room);
}

char* PlainRowComposer::ComposeAligned(const RowCells& row,
                                       const TableColumn* columns,
                                       const AlignedCellHeads& heads,
                                       std::size_t cellCount, bool odd,
                                       char* out,
                                       std::size_t room) const noexcept {
  return WriteRowOf(opening_,
                    ColumnHeads<AlignedCellHeads>{heads, row.header, odd}, row,
                    columns, cellCount, out, room);
}

std::size_t PlainRowComposer::MeasureAligned(const RowCells& row,
                                             std::size_t headsLength,
                                             std::size_t room) const noexcept {
  const auto measure = [&](auto source) {
    return row.escape ? MeasureRow<true>(opening_.length, headsLength,
                                         AlignedCellHead::kRoom, source,
                                         row.textCount, room)
                      : MeasureRow<false>(opening_.length, headsLength,
                                          AlignedCellHead::kRoom, source,
                                          row.textCount, room);
  };
  if (row.values != nullptr) return measure(GivenValues{row.values});
  return measure(GivenTexts{row.texts});
}

char* PlainRowComposer::ComposeSpan(const RowCells& row,
                                    const TableColumn* columns,
                                    const SpanCellHead& head, bool inFont,
                                    char* out,
                                    std::size_t room) const noexcept {
  // Turns the two run-time flags into template arguments, so that the pass itself does not test
  // them.
  const auto write = [&](auto source, std::size_t textCount) {
    if (inFont) {
      return row.escape ? WriteSpanRow<true, true>(opening_, head, source,
                                                   textCount, out, room)
                        : WriteSpanRow<false, true>(opening_, head, source,
                                                    textCount, out, room);
    }
    return row.escape ? WriteSpanRow<true, false>(opening_, head, source,
                                                  textCount, out, room)
                      : WriteSpanRow<false, false>(opening_, head, source,
                                                   textCount, out, room);
  };
  // Without given texts the cell shows the first column's text, hence a count of 1. Given values
  // take precedence over given texts.
  if (!row.givenTexts) return write(ColumnTexts{columns}, 1);
  if (row.values != nullptr)
    return write(GivenValues{row.values}, row.textCount);
  return write(GivenTexts{row.texts}, row.textCount);
}

void MadeRowHeads::MakeSpan(std::string_view spanHead,
                            RgbColor color) noexcept {
  span_ = MakeSpanCellHead(spanHead, color, Markup::kTagEnd);
  spanMade_ = true;
}

const SpanCellHead* MadeRowHeads::SpanInFont(
    std::string_view spanHead, RgbColor color, const CellFont& font,
    std::string_view afterColor) noexcept {
  if (spanInFont_.made && spanInFont_.size == font.size &&
      spanInFont_.color == font.color.value) {
    return &spanInFont_.head;
  }
  spanInFont_.made = false;
  if (spanHead.size() + kColorTextMax + afterColor.size() >
      SpanCellHead::kRoom) {
    return nullptr;
  }
  spanInFont_.head = MakeSpanCellHead(spanHead, color, afterColor);
  spanInFont_.size = font.size;
  spanInFont_.color = font.color.value;
  spanInFont_.made = true;
  return &spanInFont_.head;
}

bool AlignedCellHeads::Make(const TableColumn* columns, std::size_t count,
                            RgbColor even, RgbColor odd) noexcept {
  count_ = 0;
  if (count > RowComposer::kInlineCells) return false;
  const RgbColor colors[2] = {even, odd};
  for (const bool header : {false, true}) {
    const std::string_view tag(header ? Markup::kHeaderTagName
                                      : Markup::kDataTagName);
    for (int parity = 0; parity < 2; ++parity) {
      total_[header][parity] = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (columns[i].Preformatted()) return false;
        AlignedCellHead& head = heads_[i][header][parity];
        if (!MakeColumnHead(tag, columns[i].HeadAfterTagName(), colors[parity],
                            Markup::kTagEnd, head)) {
          return false;
        }
        total_[header][parity] += head.length;
      }
    }
  }
  count_ = count;
  return true;
}

bool FontCellHeads::Make(TableColumn* columns, std::size_t count, bool header,
                         const CellFont& font, std::string_view afterColor,
                         RgbColor even, RgbColor odd) noexcept {
  made_ = false;
  const std::string_view tag(header ? Markup::kHeaderTag : Markup::kDataTag);
  const RgbColor colors[2] = {even, odd};
  for (int parity = 0; parity < 2; ++parity) {
    total_[parity] = 0;
    for (std::size_t i = 0; i < count; ++i) {
      FontCellHead& head = columns[i].FontHead(parity != 0);
      if (!MakeColumnHead(tag, columns[i].HeadAfterTag(), colors[parity],
                          afterColor, head)) {
        return false;
      }
      total_[parity] += head.length;
    }
  }
  count_ = count;
  header_ = header;
  size_ = font.size;
  color_ = font.color.value;
  made_ = true;
  return true;
}

}  // namespace tablelog::detail
