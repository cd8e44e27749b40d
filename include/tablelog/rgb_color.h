#ifndef TABLELOG_RGB_COLOR_H_
#define TABLELOG_RGB_COLOR_H_

#include <cstdint>

namespace tablelog {

// One colour as 0xRRGGBB. Written into the document as "#%06X", so a value
// above 0xFFFFFF keeps all its digits where the document is of the first
// documents' bytes. A document of valid markup (OpenOptions::validMarkup)
// holds none: Open and every WriteRow refuse such a colour (false, nothing
// written), and HighlightNextRow ignores it while that document is open,
// and an Open of one drops such a highlight pending from before.
struct RgbColor {
  // Implicit on purpose: colours are written as literals,
  // HighlightNextRow(0xFF0000).
  constexpr RgbColor(std::uint32_t rgb) noexcept : value(rgb) {}

  std::uint32_t value;
};

}  // namespace tablelog

#endif  // TABLELOG_RGB_COLOR_H_
