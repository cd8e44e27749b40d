// A row of a text and a CELL_TYPE, which the build checks compiles only
// where CELL_TYPE is a number (check_rejected_cells.cmake).
#include "tablelog/html_log.h"

using LongDouble = long double;

bool WriteRowOfOneType(tablelog::HtmlLog& log) {
  const CELL_TYPE value{};
  return log.WriteRow({"text", value});
}
