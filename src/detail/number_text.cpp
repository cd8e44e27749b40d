#include "detail/number_text.h"

#include <charconv>
#include <system_error>

namespace tablelog::detail {

char* WriteNumber(const CellValue& cell, char* out) noexcept {
  char* const end = out + kNumberTextMax;
  std::to_chars_result written{out, std::errc()};
  switch (cell.ValueType()) {
    case CellValue::Type::Signed:
      written = std::to_chars(out, end, cell.Signed());
      break;
    case CellValue::Type::Unsigned:
      written = std::to_chars(out, end, cell.Unsigned());
      break;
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
  // The room always suffices; should it not, the cell stays empty rather
  // than holding a cut number.
  return written.ec == std::errc() ? written.ptr : out;
}

}  // namespace tablelog::detail
