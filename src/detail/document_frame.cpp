/*
 * Writes the parts of the document that surround its rows: head, table opening, caption, table
 * separator and closing tags. Each writer with values to insert first composes its line in memory,
 * then hands it to the LogFile. The steps are chained with &&, so the first failure ends the call
 * with false. The trailer and the separator both close a table, so they belong after
 * WriteTableOpening.
 */
#include "detail/document_frame.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "detail/html_entities.h"
#include "detail/line_buffer.h"

namespace tablelog::detail {

namespace {

constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
// Filled in order with the charset declaration or "", the title, the background attribute's name
// and the two colours. The declaration brings its own line end, so leaving it out leaves no blank
// line.
constexpr char kHeadAndBody[] =
    "<HTML>\n<HEAD>\n%s <TITLE>%s</TITLE>\n</HEAD>\n\n"
    "<BODY %s=\"#%06X\" TEXT=\"#%06X\">";
constexpr char kUtf8Declaration[] =
    " <META HTTP-EQUIV=\"Content-Type\" "
    "CONTENT=\"text/html; charset=UTF-8\">\n";
// The attribute browsers know, and the one of the first documents, kept so
// that their bytes stay the same.
constexpr char kPageBackground[] = "BGCOLOR";
constexpr char kClassicBackground[] = "BACKCOLOR";
constexpr char kDefaultTitle[] = "HTML Log";
constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";

constexpr char kTableSeparator[] = "</TABLE><br>";
constexpr char kTableOpening[] =
    "<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">";
constexpr char kCaption[] =
    "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>";

// The text of a title or caption line: the text itself, or its escaped form
// in memory of its own when the document escapes its texts.
class LineText {
 public:
  LineText() noexcept = default;
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;

  // Needs a non-null, terminated text. With nothing to escape, the view stays on the caller's
  // text, which must then outlive this object. Otherwise "a<b" has 3 bytes and 3 extra, as "&lt;"
  // replaces one byte by four, so 7 are allocated with the terminator. False if the escaped form
  // would reach INT_MAX bytes or memory runs out.
  bool Make(const char* text, bool escape) noexcept {
    view = text;
    const std::string_view original(text);
    const std::size_t extra = escape ? EscapeExtraLength(text) : 0;
    if (extra == 0) return true;
    if (original.size() + extra >= std::size_t(INT_MAX)) return false;
    escaped.reset(new (std::nothrow) char[original.size() + extra + 1]);
    if (!escaped) return false;
    *WriteEscaped(original, escaped.get()) = '\0';
    view = escaped.get();
    return true;
  }
  const char* CStr() const noexcept { return view; }

 private:
  const char* view = "";
  std::unique_ptr<char[]> escaped;
};

}  // namespace

// Title and head are composed before the doctype goes out, so a failure in composing them writes
// nothing.
bool WriteDocumentHeader(LogFile& file, const OpenOptions& options) noexcept {
  LineText title;
  LineBuffer line;
  return title.Make(options.title ? options.title : kDefaultTitle,
                    options.escapeTexts) &&
         line.Format(kHeadAndBody, options.declareUtf8 ? kUtf8Declaration : "",
                     title.CStr(),
                     options.pageColors ? kPageBackground : kClassicBackground,
                     unsigned(options.backColor.value),
                     unsigned(options.textColor.value)) &&
         file.WriteLine(kDoctype) && file.WriteLine(line.Data(), line.Length());
}

bool WriteDocumentTrailer(LogFile& file) noexcept {
  return file.WriteLine(kTrailer);
}

const char* AlignWord(TableAlign align) noexcept {
  switch (align) {
    case TableAlign::Left:
      return "LEFT";
    case TableAlign::Right:
      return "RIGHT";
    case TableAlign::Center:
      return "CENTER";
  }
  // Reached only by a value cast from outside the enumerators; WriteTableOpening then returns
  // false before writing.
  return nullptr;
}

bool WriteTableOpening(LogFile& file, int widthPercent, int border,
                       TableAlign align) noexcept {
  const char* word = AlignWord(align);
  LineBuffer line;
  return word != nullptr &&
         line.Format(kTableOpening, widthPercent, border, word) &&
         file.WriteLine(line.Data(), line.Length());
}

bool WriteCaption(LogFile& file, const char* caption, bool escape) noexcept {
  LineText text;
  LineBuffer line;
  return text.Make(caption, escape) && line.Format(kCaption, text.CStr()) &&
         file.WriteLine(line.Data(), line.Length());
}

bool WriteTableSeparator(LogFile& file) noexcept {
  return file.WriteLine(kTableSeparator);
}

}  // namespace tablelog::detail
