/*
 * Assembles one HTML table row from literal pieces, so that writers other than the log can produce
 * the row the log is expected to write. RowShape supplies the texts and colours, and the
 * RowTemplate constructor cuts the row around the places where those go. The two format methods
 * leave these places open and need a colour and then a text for each cell as arguments, while
 * Bytes fills them in itself.
 */
#include "row_template.h"

#include <cstdio>

namespace bench {

namespace {

// Doubles `special`, which a format string reads as one literal character: with '%', "2%" becomes
// "2%%". Passing '{' doubles closing braces too, since {fmt} needs both escaped.
std::string Escaped(const std::string& literal, char special) {
  std::string escaped;
  for (char c : literal) {
    escaped += c;
    if (c == special || (special == '{' && c == '}')) escaped += c;
  }
  return escaped;
}

std::string Hex6(std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06X", unsigned(value));
  return digits;
}

const char* KindName(tablelog::RowKind kind) {
  switch (kind) {
    case tablelog::RowKind::Header:
      return "header";
    case tablelog::RowKind::Span:
      return "span";
    default:
      return "data";
  }
}

}  // namespace

std::string RowShape::Name() const {
  return std::string(KindName(kind)) + "/cols:" + std::to_string(columns) +
         "/font:" + (font ? "yes" : "no") +
         "/text:" + std::to_string(textBytes);
}

std::vector<std::string> RowShape::Texts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < columns; ++i) {
    // The letter moves on with column and owner and wraps after z: owner 25 gives column 0 'z' and
    // column 1 'a'.
    texts.emplace_back(std::size_t(textBytes), char('a' + (i + owner) % 26));
  }
  return texts;
}

std::uint32_t RowShape::Background(int row) const {
  if (kind == tablelog::RowKind::Span) return 0x80FF80;
  return row % 2 != 0 ? 0xF0F0F0 : 0xFFFFFF;
}

int RowShape::Cells() const {
  return kind == tablelog::RowKind::Span ? 1 : columns;
}

RowTemplate::RowTemplate(const RowShape& rowShape)
    : shape(rowShape), texts(rowShape.Texts()) {
  const bool span = shape.kind == tablelog::RowKind::Span;
  const std::string tag =
      shape.kind == tablelog::RowKind::Header ? "<TH" : "<TD";
  const std::string fontOpening = "<FONT SIZE=\"" + std::to_string(kFont.size) +
                                  "\" COLOR=\"#" + Hex6(kFont.color.value) +
                                  "\">";
  opening = "<TR ALIGN=\"CENTER\">";
  for (int i = 0; i < shape.Cells(); ++i) {
    std::string before = tag;
    if (shape.font || span) {
      // Only the first cell names a width; later ones get a bare space in its place, which leaves
      // two spaces before BGCOLOR.
      before += i == 0 ? " WIDTH=\"" +
                             std::to_string(kFirstColumnWidthPercent) + "%\""
                       : " ";
    }
    if (span) before += " COLSPAN=\"" + std::to_string(shape.columns) + "\"";
    beforeColour.push_back(before + " BGCOLOR=\"#");
    afterColour.push_back(shape.font ? "\">" + fontOpening : "\">");
    afterText.push_back(shape.font ? "</FONT>" : "");
  }
  end = span ? "" : " \n";
}

std::string RowTemplate::PrintfFormat() const {
  std::string format = Escaped(opening, '%');
  for (std::size_t i = 0; i < beforeColour.size(); ++i) {
    // Placeholders join after the escaping, or their own percent signs would be doubled and printf
    // would print them as text.
    format += Escaped(beforeColour[i], '%') + "%06X" +
              Escaped(afterColour[i], '%') + "%s" + Escaped(afterText[i], '%');
  }
  return format + end;
}

std::string RowTemplate::FmtFormat() const {
  std::string format = Escaped(opening, '{');
  for (std::size_t i = 0; i < beforeColour.size(); ++i) {
    format += Escaped(beforeColour[i], '{') + "{:06X}" +
              Escaped(afterColour[i], '{') + "{}" + Escaped(afterText[i], '{');
  }
  return format;  // spdlog adds the row end itself
}

std::string RowTemplate::Bytes(int row) const {
  std::string bytes = opening;
  const std::string colour = Hex6(shape.Background(row));
  for (std::size_t i = 0; i < beforeColour.size(); ++i) {
    bytes +=
        beforeColour[i] + colour + afterColour[i] + texts[i] + afterText[i];
  }
  return bytes + end;
}

}  // namespace bench
