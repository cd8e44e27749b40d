#include "detail/markup/number_text.h"

#include <charconv>
#include <system_error>

namespace tablelog::detail {

namespace {

// The digits of `magnitude`, after a minus sign when `negative`. Integers
// are written here rather than by std::to_chars, whose integer forms are
// templates: a shared library would export their instances.
char* WriteDigits(unsigned long long magnitude, bool negative,
                  char* out) noexcept {
  char digits[20];  // 18446744073709551615
  int count = 0;
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *out++ = '-';
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

char* WriteDecimal(long long value, char* out) noexcept {
  const unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  return WriteDigits(magnitude, value < 0, out);
}

char* WriteNumber(const CellValue& cell, char* out) noexcept {
  char* const end = out + kNumberTextMax;
  std::to_chars_result written{out, std::errc()};
  switch (cell.ValueType()) {
    case CellValue::Type::Signed:
      return WriteDecimal(cell.Signed(), out);
    case CellValue::Type::Unsigned:
      return WriteDigits(cell.Unsigned(), false, out);
    case CellValue::Type::Float:
      written = std::to_chars(out, end, cell.Float());
      break;
    case CellValue::Type::Double:
      written = std::to_chars(out, end, cell.Double());
      break;
    case CellValue::Type::Text:
    case CellValue::Type::NullText:
      break;
  }
  // The room always suffices for a float or double; should it not, the cell
  // stays empty rather than holding a cut number.
  return written.ec == std::errc() ? written.ptr : out;
}

}  // namespace tablelog::detail
