#include "detail/markup/document_frame.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "detail/markup/html_entities.h"
#include "detail/text/line_buffer.h"

namespace tablelog::detail {

namespace {

constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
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

// The first documents' separator, and the one that also clears the floats
// of aligned tables (HTML 3.2's CLEAR), so that the next table starts below
// every earlier one.
constexpr char kTableSeparator[] = "</TABLE><br>";
constexpr char kStackingSeparator[] = "</TABLE><BR CLEAR=\"ALL\">";
constexpr char kClearFloats[] = "<BR CLEAR=\"ALL\">";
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

  // Without `escape` the text as given, else with its line breaks as
  // `breaks` says.
  bool Make(const char* text, bool escape, LineBreaks breaks) noexcept {
    view = text;
    const std::string_view original(text);
    if (!escape || !NeedsEscaping(original, breaks)) return true;
    const std::size_t length = EscapedLength(original, breaks);
    if (length >= std::size_t(INT_MAX)) return false;
    escaped.reset(new (std::nothrow) char[length + 1]);
    if (!escaped) return false;
    *WriteEscaped(original, escaped.get(), breaks) = '\0';
    view = escaped.get();
    return true;
  }
  const char* CStr() const noexcept { return view; }

 private:
  const char* view = "";
  std::unique_ptr<char[]> escaped;
};

}  // namespace

bool WriteDocumentHeader(DocumentWriter& file,
                         const OpenOptions& options) noexcept {
  LineText title;
  LineBuffer line;
  return title.Make(options.title ? options.title : kDefaultTitle,
                    options.escapeTexts, LineBreaks::Space) &&
         line.Format(kHeadAndBody, options.declareUtf8 ? kUtf8Declaration : "",
                     title.CStr(),
                     options.pageColors ? kPageBackground : kClassicBackground,
                     unsigned(options.backColor.value),
                     unsigned(options.textColor.value)) &&
         file.WriteLine(kDoctype) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteDocumentTrailer(DocumentWriter& file) noexcept {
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
  return nullptr;
}

bool WriteTableOpening(DocumentWriter& file, int widthPercent, int border,
                       TableAlign align) noexcept {
  const char* word = AlignWord(align);
  LineBuffer line;
  return word != nullptr &&
         line.Format(kTableOpening, widthPercent, border, word) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteCaption(DocumentWriter& file, const char* caption,
                  bool escape) noexcept {
  LineText text;
  LineBuffer line;
  return text.Make(caption, escape, LineBreaks::Markup) &&
         line.Format(kCaption, text.CStr()) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteTableSeparator(DocumentWriter& file, bool stackTables) noexcept {
  return file.WriteLine(stackTables ? kStackingSeparator : kTableSeparator);
}

bool WriteRunStart(DocumentWriter& file) noexcept {
  return file.WriteLine(kClearFloats);
}

}  // namespace tablelog::detail
