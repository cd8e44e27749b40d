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
  int size;  // the HTML font size, written unchanged
};

}  // namespace tablelog

#endif  // TABLELOG_CELL_FONT_H_
