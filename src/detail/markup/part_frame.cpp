/*
 * Composes the markup that links a document's parts: the close of one part with its link onward,
 * and the line of links back. Each name is escaped into a heap buffer, formatted into a LineBuffer
 * and then written as a line through the DocumentWriter. Measuring and writing an ending use the
 * same link composer.
 */
#include "detail/markup/part_frame.h"

#include <cstdint>
#include <memory>
#include <new>

#include "detail/markup/html32_markup.h"
#include "detail/text/line_buffer.h"
#include "tablelog/escape_html.h"

namespace tablelog::detail {

namespace {

// A name escaped for an attribute in double quotes, terminated.
class AttributeText {
 public:
  bool Make(std::string_view name) noexcept {
    const std::size_t length = EscapedHtmlLength(name);
    // One byte more for the terminator. The nothrow form gives null when memory runs out, which is
    // reported as false.
    text_.reset(new (std::nothrow) char[length + 1]);
    if (!text_) return false;
    *WriteEscapedHtml(name, text_.get()) = '\0';
    return true;
  }
  const char* CStr() const noexcept { return text_.get(); }

 private:
  std::unique_ptr<char[]> text_;
};

bool NextLink(std::string_view next, LineBuffer& line) noexcept {
  AttributeText name;
  return name.Make(next) && line.Format(Markup::kNextPartFormat, name.CStr());
}

}  // namespace

std::size_t PartEndLength(std::string_view next) noexcept {
  LineBuffer link;
  if (!NextLink(next, link)) return SIZE_MAX;
  // Each of the three ends its line.
  return PieceLength(Markup::kPartTableEnd) + 1 + std::size_t(link.Length()) +
         1 + PieceLength(Markup::kPartDocumentEnd) + 1;
}

// The link is composed before the first write, so a failure there writes nothing. The lines must
// stay those PartEndLength counts.
bool WritePartEnd(DocumentWriter& file, std::string_view next) noexcept {
  LineBuffer link;
  return NextLink(next, link) && file.WriteLine(Markup::kPartTableEnd) &&
         file.WriteLine({link.Data(), std::size_t(link.Length())}) &&
         file.WriteLine(Markup::kPartDocumentEnd);
}

bool WritePartLinks(DocumentWriter& file, std::string_view first,
                    std::string_view previous) noexcept {
  AttributeText firstName;
  AttributeText previousName;
  LineBuffer line;
  return firstName.Make(first) && previousName.Make(previous) &&
         line.Format(Markup::kPartLinksFormat, firstName.CStr(),
                     previousName.CStr()) &&
         file.WriteLine({line.Data(), std::size_t(line.Length())});
}

}  // namespace tablelog::detail
