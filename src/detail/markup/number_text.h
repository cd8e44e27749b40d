#ifndef TABLELOG_DETAIL_MARKUP_NUMBER_TEXT_H_
#define TABLELOG_DETAIL_MARKUP_NUMBER_TEXT_H_

#include <cstddef>

#include "tablelog/cell_value.h"

namespace tablelog::detail {

// The most bytes WriteNumber writes: a double's shortest form at its
// longest, "-2.2250738585072014e-308", which is longer than any 64-bit
// integer (20) or float (15).
inline constexpr std::size_t kNumberTextMax = 24;

// The most characters "%d" writes, a sign included.
inline constexpr std::size_t kIntTextMax = 11;

// Whether the cell holds a number rather than a text.
constexpr bool IsNumber(const CellValue& cell) noexcept {
  return cell.ValueType() != CellValue::Type::Text &&
         cell.ValueType() != CellValue::Type::NullText;
}

// Writes `value` in decimal, as "%lld" does, at `out`, which has room for
// its digits and sign (kIntTextMax for an int); returns the end. Both row
// composers write their integers here: a cell's number, a font's size, a
// spanning cell's column count.
char* WriteDecimal(long long value, char* out) noexcept;

// Writes the number of `cell`, which holds one, at `out`, which has room for
// kNumberTextMax bytes, and returns the end: integers in decimal, float and
// double in the shortest form that reads back as the same value. Allocates
// nothing.
char* WriteNumber(const CellValue& cell, char* out) noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_NUMBER_TEXT_H_
