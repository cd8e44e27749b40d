#include "detail/markup/document_frame.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "detail/markup/html32_markup.h"
#include "detail/markup/html_entities.h"
#include "detail/text/line_buffer.h"

namespace tablelog::detail {

namespace {

// The title of a document opened without one: text, not markup.
constexpr char kDefaultTitle[] = "HTML Log";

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
    view_ = text;
    const std::string_view original(text);
    if (!escape || !NeedsEscaping(original, breaks)) return true;
    const std::size_t length = EscapedLength(original, breaks);
    if (length >= std::size_t(INT_MAX)) return false;
    escaped_.reset(new (std::nothrow) char[length + 1]);
    if (!escaped_) return false;
    *WriteEscaped(original, escaped_.get(), breaks) = '\0';
    view_ = escaped_.get();
    return true;
  }
  const char* CStr() const noexcept { return view_; }

 private:
  const char* view_ = "";
  std::unique_ptr<char[]> escaped_;
};

}  // namespace

bool WriteDocumentHeader(DocumentWriter& file,
                         const OpenOptions& options) noexcept {
  LineText title;
  LineBuffer line;
  // Open made the title a C string.
  return title.Make(options.title ? options.title.View().data() : kDefaultTitle,
                    options.escapeTexts, LineBreaks::Space) &&
         line.Format(Markup::kHeadAndBodyFormat,
                     options.declareUtf8 ? Markup::kUtf8Declaration : "",
                     title.CStr(),
                     options.pageColors ? Markup::kPageBackground
                                        : Markup::kClassicBackground,
                     unsigned(options.backColor.value),
                     unsigned(options.textColor.value)) &&
         file.WriteLine(options.validMarkup ? Markup::kValidDoctype
                                            : Markup::kDoctype) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteDocumentTrailer(DocumentWriter& file, bool endsTable) noexcept {
  return file.WriteLine(endsTable ? Markup::kTrailer
                                  : Markup::kPartDocumentEnd);
}

const char* AlignWord(TableAlign align) noexcept {
  const AlignmentForms* forms = FormsOf(align);
  return forms != nullptr ? forms->tableWord : nullptr;
}

bool WriteTableOpening(DocumentWriter& file, int widthPercent, int border,
                       TableAlign align) noexcept {
  const char* word = AlignWord(align);
  LineBuffer line;
  return word != nullptr &&
         line.Format(Markup::kTableOpeningFormat, widthPercent, border, word) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteCaption(DocumentWriter& file, const char* caption,
                  bool escape) noexcept {
  LineText text;
  LineBuffer line;
  return text.Make(caption, escape, LineBreaks::Markup) &&
         line.Format(Markup::kCaptionFormat, text.CStr()) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

bool WriteTableSeparator(DocumentWriter& file, bool stackTables) noexcept {
  return file.WriteLine(stackTables ? Markup::kStackingSeparator
                                    : Markup::kTableSeparator);
}

bool WriteRunStart(DocumentWriter& file) noexcept {
  return file.WriteLine(Markup::kRunStart);
}

bool WriteCrashNote(DocumentWriter& file, RgbColor background) noexcept {
  LineBuffer line;
  return line.Format(Markup::kCrashNoteFormat, unsigned(background.value)) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

}  // namespace tablelog::detail
