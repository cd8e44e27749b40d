/*
 * Composes the lines that surround a log's rows and hands them to a DocumentWriter. Lines with
 * variable parts are formatted into a local LineBuffer first, with title and caption text passing
 * through LineText, which allocates only when escaping changes something; fixed lines go straight
 * from the Markup constants. Both paths end in PutLine, which turns a refused write into the
 * writer's own cause. The functions share no state, so the caller must call them in document
 * order.
 */
#include "detail/markup/document_frame.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "detail/markup/html32_markup.h"
#include "detail/markup/html_entities.h"
#include "detail/text/line_buffer.h"

namespace tablelog::detail {

namespace {

// The text of a title or caption line: the text itself, or its escaped form
// in memory of its own when the document escapes its texts.
class LineText {
 public:
  LineText() noexcept = default;
  // view_ may point into escaped_, so a copied pointer would dangle once the source is destroyed.
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;

  // Without `escape` the text as given, else with its line breaks as
  // `breaks` says.
  bool Make(const char* text, bool escape, LineBreaks breaks) noexcept {
    // The text is borrowed, not copied, when nothing needs escaping, so it must outlive this
    // object. After a false return view_ still points at the unescaped text, and callers must not
    // use it.
    view_ = text;
    const std::string_view original(text);
    if (!escape || !NeedsEscaping(original, breaks)) return true;
    const std::size_t length = EscapedLength(original, breaks);
    // A text too long for an int fails like a failed allocation, and callers report both as
    // not_enough_memory. The limit also keeps length + 1, with room for the terminator, from
    // overflowing.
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

std::error_code NoMemory() noexcept {
  return ErrorCode(std::errc::not_enough_memory);
}

// Writes `text` as a line of `file`: empty, or why `file` refused it.
std::error_code PutLine(DocumentWriter& file, std::string_view text) noexcept {
  return file.WriteLine(text) ? std::error_code() : file.RefusalCause();
}

std::error_code PutLine(DocumentWriter& file, const LineBuffer& line) noexcept {
  return PutLine(file, {line.Data(), std::size_t(line.Length())});
}

}  // namespace

std::error_code WriteDocumentHeader(DocumentWriter& file,
                                    const OpenOptions& options) noexcept {
  // Both are filled before the doctype goes out, so running out of memory leaves the file without
  // half a header. Line breaks become spaces because a title element holds text only, no tags.
  LineText title;
  LineBuffer line;
  // Open made the title a C string.
  if (!title.Make(
          options.title ? options.title.View().data() : Markup::kDefaultTitle,
          options.escapeTexts, LineBreaks::Space) ||
      !line.Format(Markup::kHeadAndBodyFormat,
                   options.declareUtf8 ? Markup::kUtf8Declaration : "",
                   title.CStr(),
                   options.pageColors ? Markup::kPageBackground
                                      : Markup::kClassicBackground,
                   unsigned(options.backColor.value),
                   unsigned(options.textColor.value))) {
    return NoMemory();
  }
  const std::error_code cause = PutLine(
      file, options.validMarkup ? Markup::kValidDoctype : Markup::kDoctype);
  // The second line is not tried once the doctype was refused, and the first cause is the one
  // returned.
  return cause ? cause : PutLine(file, line);
}

std::error_code WriteDocumentTrailer(DocumentWriter& file,
                                     bool endsTable) noexcept {
  return PutLine(file, endsTable ? Markup::kTrailer : Markup::kPartDocumentEnd);
}

const char* AlignWord(TableAlign align) noexcept {
  const AlignmentForms* forms = FormsOf(align);
  return forms != nullptr ? forms->tableWord : nullptr;
}

std::error_code WriteTableOpening(DocumentWriter& file, int widthPercent,
                                  int border, TableAlign align) noexcept {
  const char* word = AlignWord(align);
  // Checked before Format, which would otherwise be given a null string.
  if (word == nullptr) return ErrorCode(std::errc::invalid_argument);
  LineBuffer line;
  if (!line.Format(Markup::kTableOpeningFormat, widthPercent, border, word)) {
    return NoMemory();
  }
  return PutLine(file, line);
}

std::error_code WriteCaption(DocumentWriter& file, const char* caption,
                             bool escape) noexcept {
  LineText text;
  LineBuffer line;
  // The || matters: CStr is read only after Make has succeeded.
  if (!text.Make(caption, escape, LineBreaks::Markup) ||
      !line.Format(Markup::kCaptionFormat, text.CStr())) {
    return NoMemory();
  }
  return PutLine(file, line);
}

std::error_code WriteTableSeparator(DocumentWriter& file,
                                    bool stackTables) noexcept {
  return PutLine(
      file, stackTables ? Markup::kStackingSeparator : Markup::kTableSeparator);
}

std::error_code WriteRunStart(DocumentWriter& file) noexcept {
  return PutLine(file, Markup::kRunStart);
}

std::error_code WriteCrashNote(DocumentWriter& file,
                               RgbColor background) noexcept {
  LineBuffer line;
  if (!line.Format(Markup::kCrashNoteFormat, unsigned(background.value))) {
    return NoMemory();
  }
  return PutLine(file, line);
}

}  // namespace tablelog::detail
