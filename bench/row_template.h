#ifndef TABLELOG_BENCH_ROW_TEMPLATE_H_
#define TABLELOG_BENCH_ROW_TEMPLATE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tablelog/html_log.h"

namespace bench {

// The row a benchmark writes: its kind, its number of columns, whether its
// cells carry a font, and how long each cell text is.
struct RowShape {
  tablelog::RowKind kind;
  int columns;
  bool font;
  int textBytes;
  // Whose texts: rows of different owners differ in their letters only.
  int owner = 0;

  // "data/cols:3/font:no/text:10"
  std::string Name() const;
  // The text of every column, `textBytes` bytes each.
  std::vector<std::string> Texts() const;
  // Cells show a background colour; only data and header rows alternate it.
  std::uint32_t Background(int row) const;
  int Cells() const;
};

// What every writer sets up besides the texts, so all write the same bytes.
inline constexpr int kFirstColumnWidthPercent = 2;
inline const tablelog::CellFont kFont(0x000000, 4);

// Documents in parts: parts so large that a row seldom starts one, so that
// a row costs what it costs between switches, and parts so small that one
// starts every few dozen rows. Only the last kKeptParts stay on disk.
inline constexpr std::size_t kLargePartBytes = std::size_t(8) << 20;
inline constexpr std::size_t kSmallPartBytes = std::size_t(8) << 10;
inline constexpr int kKeptParts = 2;

// A row written by hand: literal pieces with a background colour and a text
// in each cell. Baselines turn it into a printf or {fmt} format string, or
// into its finished bytes.
class RowTemplate {
 public:
  explicit RowTemplate(const RowShape& shape);

  // Literal text with % doubled, %06X for each colour, %s for each text.
  std::string PrintfFormat() const;
  // Literal text with braces doubled, {:06X} and {} in their places.
  std::string FmtFormat() const;
  // The bytes the log writes for row number `row` of a table.
  std::string Bytes(int row) const;
  // The row end: a space and a line feed, or nothing for a spanning row.
  const std::string& End() const { return end; }

 private:
  RowShape shape;
  std::vector<std::string> texts;
  std::string opening;
  std::vector<std::string> beforeColour;  // one per cell
  std::vector<std::string> afterColour;   // up to the text
  std::vector<std::string> afterText;
  std::string end;
};

}  // namespace bench

#endif  // TABLELOG_BENCH_ROW_TEMPLATE_H_
