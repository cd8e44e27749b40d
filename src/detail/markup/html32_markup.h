#ifndef TABLELOG_DETAIL_MARKUP_HTML32_MARKUP_H_
#define TABLELOG_DETAIL_MARKUP_HTML32_MARKUP_H_

#include <cstddef>
#include <string_view>

#include "tablelog/options.h"

namespace tablelog::detail {

// The bytes of a piece of markup, its terminator left out: a constant, so
// that code may size arrays and copies by it.
template <std::size_t size>
constexpr std::size_t PieceLength(const char (&)[size]) noexcept {
  return size - 1;
}

// A byte that escaped text does not show as it is, and what it shows
// instead.
struct Entity {
  char byte;
  std::string_view text;
};

// Every byte of markup the log writes, in the HTML 3.2 of its documents: the
// document's frame, each table's opening, caption and end, the cells of a
// row, and the entities of escaped text. The composer, the columns, the
// document frame, the mender and the escaping take their bytes from here
// through `Markup`, and their lengths with PieceLength, so that no code
// elsewhere counts the bytes of a literal. What HTML's parser does with the
// markup of a caller's own, and the bytes that end what a cut of it leaves
// open, are no dialect's: html_parsing_names.h names them.
//
// Each piece is a string literal: a C string that formats take as an
// argument, and an array whose length is a constant. A piece named ...Format
// is a printf format, its conversions listed where it is declared.
//
// To add a dialect, write another struct of the same members with its own
// bytes, beside this one, and point `Markup` at it. Nothing else changes:
// every piece is named through `Markup` and every length taken with
// PieceLength, so the composer's loops stay as they are, while the
// static_asserts below check the new pieces against what those loops rely
// on, and html_entities.h that its scans look for the new entities' bytes.
// A log that picked its dialect at run time would take the struct as a
// template parameter of the composer's writers in place of `Markup`.
struct Html32Markup {
  // The document's first line.
  static constexpr char kDoctype[] =
      "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
  // The first line of a document whose every byte is valid HTML 4.01
  // Transitional, the DTD that has the attributes the log writes. Without a
  // system identifier, so that browsers render it as they render the first
  // documents.
  static constexpr char kValidDoctype[] =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";
  // The head and the body tag, the rest of the header: %s the declaration
  // of the character set (kUtf8Declaration or nothing), %s the title, %s the
  // body's background attribute, then %06X the page's colour and %06X the
  // text's.
  // How every document the log writes starts after its first line, in
  // either dialect: what Append takes as the sign of a document of its own.
  static constexpr char kDocumentStart[] = "<HTML>\n<HEAD>\n";
  static constexpr char kHeadAndBodyFormat[] =
      "<HTML>\n<HEAD>\n%s <TITLE>%s</TITLE>\n</HEAD>\n\n"
      "<BODY %s=\"#%06X\" TEXT=\"#%06X\">";
  static constexpr char kUtf8Declaration[] =
      " <META HTTP-EQUIV=\"Content-Type\" "
      "CONTENT=\"text/html; charset=UTF-8\">\n";
  // The title of a document opened without one: text, not markup.
  static constexpr char kDefaultTitle[] = "HTML Log";
  // The background attribute browsers know, and the one of the first
  // documents, kept so that their bytes stay the same.
  static constexpr char kPageBackground[] = "BGCOLOR";
  static constexpr char kClassicBackground[] = "BACKCOLOR";
  // The end of the last table, of the body and of the document.
  static constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";
  // A part of a document in parts ends as the trailer does, its two lines
  // apart and the link to the next part between them: %s its file name.
  static constexpr char kPartTableEnd[] = "\n</TABLE>";
  static constexpr char kNextPartFormat[] =
      "<P><A HREF=\"%s\">Next part</A></P>";
  static constexpr char kPartDocumentEnd[] = "</BODY>\n</HTML>";
  // What the mender knows the log's documents by, in the bytes it reads
  // back: the start of the tags of the body, a table, a table's end and a
  // row, and the lines that open the body, a table and its caption.
  static constexpr char kBodyTagName[] = "<BODY";
  static constexpr char kTableTagName[] = "<TABLE";
  static constexpr char kTableEndTagName[] = "</TABLE";
  static constexpr char kRowTagName[] = "<TR";
  static constexpr char kBodyLineStart[] = "<BODY ";
  static constexpr char kTableLineStart[] = "<TABLE ";
  static constexpr char kCaptionLineStart[] = "<CAPTION ";
  // The note an Append run writes where the run before it was cut short,
  // as a table of one cell: %06X its background.
  static constexpr char kCrashNoteFormat[] =
      "<TABLE WIDTH=\"100%%\" BORDER=1 CELLSPACING=\"0\">"
      "<TR><TD BGCOLOR=\"#%06X\">The run before this one ended without "
      "closing its document.</TD></TR></TABLE>";
  // The line below a later part's header: %s the first part's file name,
  // %s the previous part's.
  static constexpr char kPartLinksFormat[] =
      "<P><A HREF=\"%s\">First part</A> "
      "<A HREF=\"%s\">Previous part</A></P>";

  // A table's tag: %d its width in percent, %d its border, %s its
  // alignment, one of the three words after it.
  static constexpr char kTableOpeningFormat[] =
      "<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">";
  static constexpr char kAlignLeft[] = "LEFT";
  static constexpr char kAlignRight[] = "RIGHT";
  static constexpr char kAlignCenter[] = "CENTER";
  // A table's caption line: %s its text.
  static constexpr char kCaptionFormat[] =
      "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>";
  // What the mender writes for each table a cut document leaves open.
  static constexpr char kTableEnd[] = "</TABLE>";
  // The end of a table that another follows: the first documents'
  // separator, and the one that also clears the floats of aligned tables, so
  // that the next table starts below every earlier one.
  static constexpr char kTableSeparator[] = "</TABLE><br>";
  static constexpr char kStackingSeparator[] = "</TABLE><BR CLEAR=\"ALL\">";
  // The first line of an Append run of stacked tables: its tables start
  // below every earlier one.
  static constexpr char kRunStart[] = "<BR CLEAR=\"ALL\">";

  // A row's opening, and its end when it does not span.
  static constexpr char kRowOpening[] = "<TR ALIGN=\"CENTER\">";
  static constexpr char kRowEnd[] = " \n";
  // The opening of a cell up to its background colour, in a row that shows
  // no widths.
  static constexpr char kDataHead[] = "<TD BGCOLOR=\"#";
  static constexpr char kHeaderHead[] = "<TH BGCOLOR=\"#";
  // A cell's opening in a row that shows widths: the row's tag, then the
  // column's width attribute and what precedes the colour, which the column
  // keeps ready (TableColumn::HeadAfterTag). Without columns the attribute
  // is empty.
  static constexpr char kDataTag[] = "<TD ";
  static constexpr char kHeaderTag[] = "<TH ";
  static constexpr char kColorAttribute[] = " BGCOLOR=\"#";
  // A column's width attribute: %d pixels, or %d percent.
  static constexpr char kPixelWidthFormat[] = "WIDTH=\"%d\"";
  static constexpr char kPercentWidthFormat[] = "WIDTH=\"%d%%\"";
  // A spanning cell's opening: the tag, the first column's width attribute,
  // kColumnSpan, the number of columns, then what precedes the colour.
  static constexpr char kColumnSpan[] = " COLSPAN=\"";
  static constexpr char kColumnSpanEnd[] = "\" BGCOLOR=\"#";
  // The end of a tag after its last value: of a cell's tag after its colour,
  // and of a font's.
  static constexpr char kTagEnd[] = "\">";
  // A font around a cell's text: kFontSize, its size, kFontColor, its
  // colour, kTagEnd, then the text and kFontEnd.
  static constexpr char kFontSize[] = "<FONT SIZE=\"";
  static constexpr char kFontColor[] = "\" COLOR=\"#";
  static constexpr char kFontEnd[] = "</FONT>";

  // The openings of rows whose cells stand left or right; kRowOpening's
  // stand in the centre.
  static constexpr char kRowOpeningLeft[] = "<TR ALIGN=\"LEFT\">";
  static constexpr char kRowOpeningRight[] = "<TR ALIGN=\"RIGHT\">";
  // A cell's own alignment, in its column's head after the width
  // attribute, before kColorAttribute.
  static constexpr char kCellAlignLeft[] = " ALIGN=\"LEFT\"";
  static constexpr char kCellAlignRight[] = " ALIGN=\"RIGHT\"";
  static constexpr char kCellAlignCenter[] = " ALIGN=\"CENTER\"";
  // The tag of a cell in a row that shows no widths, before its column's
  // head without the width attribute: kDataHead and kHeaderHead are these
  // and kColorAttribute.
  static constexpr char kDataTagName[] = "<TD";
  static constexpr char kHeaderTagName[] = "<TH";
  // What a number's cell writes after its tag's name where its column sets
  // no alignment: kCellAlignRight, then kColorAttribute.
  static constexpr char kNumberAfterTagName[] = " ALIGN=\"RIGHT\" BGCOLOR=\"#";
  // The end of a spanning cell's column count, before the first column's
  // head without the width attribute: kColumnSpanEnd is this and
  // kColorAttribute.
  static constexpr char kColumnSpanValueEnd[] = "\"";
  // The text of a cell of a preformatted column: in a fixed-width font,
  // with every space that a browser would collapse as a space that it
  // keeps.
  static constexpr char kFixedWidthOpening[] = "<TT>";
  static constexpr char kFixedWidthEnd[] = "</TT>";
  static constexpr char kKeptSpace[] = "&nbsp;";
  // What follows a cell's text that was cut to the log's cap: kCutNote, the
  // number of bytes left out, kCutNoteEnd.
  static constexpr char kCutNote[] = " [";
  static constexpr char kCutNoteEnd[] = " bytes left out]";

  // A line break of a cell's or caption's text.
  static constexpr char kLineBreak[] = "<BR>";
  // This dialect knows no &apos;.
  static constexpr Entity kEntities[] = {{'&', "&amp;"},
                                         {'<', "&lt;"},
                                         {'>', "&gt;"},
                                         {'"', "&quot;"},
                                         {'\'', "&#39;"}};
};

// The dialect the log writes.
using Markup = Html32Markup;

// How the dialect writes each of the three alignments: a table's word, the
// opening of a row whose cells stand so, and a cell's own attribute.
struct AlignmentForms {
  const char* tableWord;
  std::string_view rowOpening;
  std::string_view cellAttribute;
};
// By the value both alignment enums give it.
inline constexpr AlignmentForms kAlignmentForms[] = {
    {Markup::kAlignLeft, Markup::kRowOpeningLeft, Markup::kCellAlignLeft},
    {Markup::kAlignRight, Markup::kRowOpeningRight, Markup::kCellAlignRight},
    {Markup::kAlignCenter, Markup::kRowOpening, Markup::kCellAlignCenter},
};
static_assert(int(TableAlign::Left) == 0 && int(TableAlign::Right) == 1 &&
              int(TableAlign::Center) == 2 && int(CellAlign::Left) == 0 &&
              int(CellAlign::Right) == 1 && int(CellAlign::Center) == 2);
// The forms of `align`, null for a value outside the enums.
template <typename Align>
constexpr const AlignmentForms* FormsOf(Align align) noexcept {
  const int value = int(align);
  return value >= 0 && value < 3 ? &kAlignmentForms[value] : nullptr;
}

// A part's ending, its link left out, is the trailer.
static_assert(std::string_view(Markup::kTrailer)
                      .substr(0, PieceLength(Markup::kPartTableEnd)) ==
                  Markup::kPartTableEnd &&
              std::string_view(Markup::kTrailer)
                      .substr(PieceLength(Markup::kPartTableEnd) + 1) ==
                  Markup::kPartDocumentEnd);

// Append knows a document of its own by its first line and kDocumentStart.
static_assert(std::string_view(Markup::kHeadAndBodyFormat)
                  .substr(0, PieceLength(Markup::kDocumentStart)) ==
              Markup::kDocumentStart);

// What the mender knows a document by is what the frame writes.
// Byte by byte: the sanitizers' checks keep string_view's searches from
// being constant expressions.
constexpr bool StartsWith(std::string_view whole,
                          std::string_view start) noexcept {
  if (whole.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (whole[i] != start[i]) return false;
  }
  return true;
}
constexpr bool HoldsLineStart(std::string_view whole,
                              std::string_view start) noexcept {
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == '\n' && StartsWith(whole.substr(i + 1), start)) {
      return true;
    }
  }
  return false;
}
static_assert(StartsWith(Markup::kBodyLineStart, Markup::kBodyTagName) &&
              HoldsLineStart(Markup::kHeadAndBodyFormat,
                             Markup::kBodyLineStart));
static_assert(StartsWith(Markup::kTableLineStart, Markup::kTableTagName) &&
              StartsWith(Markup::kTableOpeningFormat,
                         Markup::kTableLineStart) &&
              StartsWith(Markup::kCrashNoteFormat, Markup::kTableTagName));
static_assert(StartsWith(Markup::kCaptionFormat, Markup::kCaptionLineStart));
static_assert(StartsWith(Markup::kTableEnd, Markup::kTableEndTagName) &&
              StartsWith(std::string_view(Markup::kPartTableEnd).substr(1),
                         Markup::kTableEndTagName));
static_assert(StartsWith(Markup::kRowOpening, Markup::kRowTagName) &&
              StartsWith(Markup::kRowOpeningLeft, Markup::kRowTagName) &&
              StartsWith(Markup::kRowOpeningRight, Markup::kRowTagName));

// What the composer's loops take for granted of the pieces of a row.
// A row without widths copies its cells' head, data or header, in a copy of
// one fixed size.
static_assert(PieceLength(Markup::kDataHead) ==
              PieceLength(Markup::kHeaderHead));
// A piece that is two others: a cell's head without widths is its tag's
// name and the colour attribute, a spanning cell's end of its count the
// quote and that attribute.
constexpr bool IsJoined(std::string_view whole, std::string_view first,
                        std::string_view second) noexcept {
  return whole.size() == first.size() + second.size() &&
         whole.substr(0, first.size()) == first &&
         whole.substr(first.size()) == second;
}
static_assert(IsJoined(Markup::kDataHead, Markup::kDataTagName,
                       Markup::kColorAttribute) &&
              IsJoined(Markup::kHeaderHead, Markup::kHeaderTagName,
                       Markup::kColorAttribute) &&
              IsJoined(Markup::kColumnSpanEnd, Markup::kColumnSpanValueEnd,
                       Markup::kColorAttribute) &&
              IsJoined(Markup::kNumberAfterTagName, Markup::kCellAlignRight,
                       Markup::kColorAttribute) &&
              IsJoined(Markup::kDataTag, Markup::kDataTagName, " ") &&
              IsJoined(Markup::kHeaderTag, Markup::kHeaderTagName, " "));
// A cell's colour, six to eight digits, is stored as eight bytes whatever
// its length; what follows it, kTagEnd (alone or opening a font's
// opening), writes over the two that may spill.
static_assert(PieceLength(Markup::kTagEnd) >= 2);

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_HTML32_MARKUP_H_
