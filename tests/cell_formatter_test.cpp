// The cell formatter against snprintf with the printf forms it replaces.
#include "tablelog/detail/cell_formatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using tablelog::CellFont;
using tablelog::detail::CellFormatter;
using tablelog::detail::FontOpening;

namespace {

// The printf forms of a cell, as the log wrote them before it had its own
// formatter: plain, with a font, spanning, spanning with a font.
constexpr char kCell[] = "<%s BGCOLOR=\"#%06X\">%s";
constexpr char kCellWithFont[] =
    "<%s %s BGCOLOR=\"#%06X\"><FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>";
constexpr char kSpanCell[] = "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">%s";
constexpr char kSpanCellWithFont[] =
    "<%s %s COLSPAN=\"%d\" BGCOLOR=\"#%06X\">"
    "<FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>";

// snprintf into a string of the exact length.
std::string Printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Printf(const char* format, ...) {
  std::va_list args;
  std::va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::vector<char> bytes(std::size_t(length) + 1);
  std::vsnprintf(bytes.data(), bytes.size(), format, again);
  va_end(again);
  va_end(args);
  return std::string(bytes.data(), std::size_t(length));
}

struct Cell {
  const char* tag;
  std::uint32_t background;
  bool withFont;
  CellFont font;
  std::string width;
  int span;  // 0: not spanning
  std::string text;
};

std::string Expected(const Cell& c) {
  const char* tag = c.tag;
  const char* width = c.width.c_str();
  const char* text = c.text.c_str();
  const unsigned bg = c.background;
  const unsigned color = c.font.color.value;
  if (c.span != 0) {
    return c.withFont ? Printf(kSpanCellWithFont, tag, width, c.span, bg,
                               c.font.size, color, text)
                      : Printf(kSpanCell, tag, width, c.span, bg, text);
  }
  return c.withFont
             ? Printf(kCellWithFont, tag, width, bg, c.font.size, color, text)
             : Printf(kCell, tag, bg, text);
}

std::string Formatted(const Cell& c, CellFormatter& formatter) {
  // The plain form has no width attribute; every other form has one.
  const bool hasWidth = c.withFont || c.span != 0;
  if (!formatter.Format(hasWidth ? c.width.c_str() : nullptr, c.span,
                        c.text.data(), int(c.text.size()))) {
    return "<format failed>";
  }
  return std::string(formatter.Data(), std::size_t(formatter.Length()));
}

// Values that printf renders at the edges of its widths, then any.
class Inputs {
 public:
  explicit Inputs(std::uint32_t seed) : random(seed) {}

  std::uint32_t Colour() {
    static const std::uint32_t edges[] = {
        0,          1,          0xF,       0xFFFFF,    0x100000,
        0xFFFFFF,   0x1000000,  0xFFFFFFF, 0x10000000, 0x7FFFFFFF,
        0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (Below(4)) {
      case 0:
        return edges[Below(std::size(edges))];
      case 1:
        return std::uint32_t(Below(0x1000000));  // every six-digit colour
      case 2:
        return std::uint32_t(Below(0x2000000));  // and just above
      default:
        return std::uint32_t(random());
    }
  }

  int Int() {
    static const int edges[] = {INT_MIN,   INT_MIN + 1, -1000000000, -1,
                                0,         1,           9,           10,
                                999999999, 1000000000,  INT_MAX - 1, INT_MAX};
    if (Below(3) == 0) return edges[Below(std::size(edges))];
    return int(std::int32_t(random()));
  }

  std::string Width() {
    switch (Below(4)) {
      case 0:
        return "";
      case 1:
        return "WIDTH=\"" + std::to_string(Int()) + "\"";
      case 2:
        return "WIDTH=\"" + std::to_string(Below(101)) + "%\"";
      default:
        return Text(23);  // any bytes that fit the attribute
    }
  }

  // Printable, markup and bytes of 0x80 and above; never a zero byte.
  std::string Text(std::size_t most) {
    std::string text(Below(most + 1), ' ');
    for (char& c : text) c = char(1 + Below(255));
    return text;
  }

  std::string CellText() {
    switch (Below(6)) {
      case 0:
        return "";
      case 1:
        return Text(300);  // around the inline buffer
      case 2:
        return Text(2000);
      case 3:
        if (Below(20) == 0) return Text(70000);
        return Text(10);
      default:
        return Text(40);
    }
  }

  Cell Next() {
    const bool span = Below(2) == 0;
    return {Below(2) == 0 ? "TD" : "TH",
            Colour(),
            Below(2) == 0,
            CellFont(Colour(), Int()),
            Width(),
            span ? (Below(2) == 0 ? int(1 + Below(1000)) : Int()) : 0,
            CellText()};
  }

 private:
  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  }

  std::mt19937 random;
};

TEST(CellFormatter, WritesThePrintfFormsByteForByte) {
  constexpr std::uint32_t kSeed = 20261222;
  Inputs inputs(kSeed);
  // One opening for every cell, as a log keeps one from row to row: it must
  // follow each change of font and survive each repeat.
  FontOpening opening;
  Cell previous = inputs.Next();
  for (int i = 0; i < 20000; ++i) {
    Cell cell = inputs.Next();
    if (i % 3 == 0) cell.font = previous.font;
    previous = cell;
    const FontOpening* font = cell.withFont ? &opening.For(cell.font) : nullptr;
    CellFormatter formatter(cell.tag[1] == 'H', cell.background, font);
    // A row formats several cells with one formatter, so do it twice.
    for (int again = 0; again < 2; ++again) {
      ASSERT_EQ(Formatted(cell, formatter), Expected(cell))
          << "seed " << kSeed << ", cell " << i;
    }
  }
}

TEST(CellFormatter, EveryColourAndFontSizeAtTheEdges) {
  FontOpening font;
  font.For(CellFont(0xFFFFFFFF, INT_MIN));
  const struct {
    std::uint32_t background;
    const char* expected;
  } cases[] = {
      {0x000000,
       "<TH  COLSPAN=\"-2147483648\" BGCOLOR=\"#000000\"><FONT "
       "SIZE=\"-2147483648\" COLOR=\"#FFFFFFFF\">x</FONT>"},
      {0x0ABCDE,
       "<TH  COLSPAN=\"-2147483648\" BGCOLOR=\"#0ABCDE\"><FONT "
       "SIZE=\"-2147483648\" COLOR=\"#FFFFFFFF\">x</FONT>"},
      {0x1000000,
       "<TH  COLSPAN=\"-2147483648\" BGCOLOR=\"#1000000\"><FONT "
       "SIZE=\"-2147483648\" COLOR=\"#FFFFFFFF\">x</FONT>"},
  };
  for (const auto& c : cases) {
    CellFormatter formatter(true, c.background, &font);
    ASSERT_TRUE(formatter.Format("", INT_MIN, "x", 1));
    EXPECT_EQ(std::string(formatter.Data(), std::size_t(formatter.Length())),
              c.expected);
  }
}

}  // namespace
