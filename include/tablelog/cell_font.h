#ifndef TABLELOG_CELL_FONT_H_
#define TABLELOG_CELL_FONT_H_

#include "tablelog/rgb_color.h"

namespace tablelog {

// Wraps each cell of a row in <FONT SIZE="size" COLOR="color">. Owned by the
// caller; the log only reads it during WriteRow.
struct CellFont {
  constexpr CellFont(RgbColor textColor, int fontSize) noexcept
      : color(textColor), size(fontSize) {}

  RgbColor color;
  // The HTML font size, written as its decimal: 1 to 7, or -1 and -2, a
  // step down from the base size. A document of valid markup refuses any
  // other; the first documents' bytes write any as it is.
  int size;
};

}  // namespace tablelog

#endif  // TABLELOG_CELL_FONT_H_
