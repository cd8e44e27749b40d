#include "detail/markup/part_frame.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "detail/markup/html32_markup.h"
#include "detail/markup/html_entities.h"
#include "detail/text/line_buffer.h"

namespace tablelog::detail {

namespace {

// Whether `byte` stands for itself in a link's path: letters, digits and
// the marks a path segment allows. Every other byte is percent-encoded:
// '%', '#', '?', a space, '"', ':' (which would make the name a scheme),
// ';' (which some servers take for parameters), a backslash (which browsers
// take for '/') and every byte outside printable ASCII, UTF-8's too.
bool StandsForItself(unsigned char byte) noexcept {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::string_view("-._~!$&'()*+,=@").find(char(byte)) !=
         std::string_view::npos;
}

// A file name as the relative URL that leads to it: a link's target is a
// URL, so a file name is one only once its bytes are percent-encoded.
class UrlText {
 public:
  bool Make(std::string_view name) noexcept {
    if (name.size() > SIZE_MAX / 3) return false;
    std::size_t length = 0;
    for (const char c : name) length += StandsForItself(Byte(c)) ? 1 : 3;
    text_.reset(new (std::nothrow) char[length + 1]);
    if (!text_) return false;
    char* out = text_.get();
    for (const char c : name) {
      if (StandsForItself(Byte(c))) {
        *out++ = c;
      } else {
        *out++ = '%';
        *out++ = kHexDigits[Byte(c) >> 4];
        *out++ = kHexDigits[Byte(c) & 0xF];
      }
    }
    length_ = length;
    return true;
  }
  std::string_view View() const noexcept { return {text_.get(), length_}; }

 private:
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  static unsigned char Byte(char c) noexcept {
    return static_cast<unsigned char>(c);
  }

  std::unique_ptr<char[]> text_;
  std::size_t length_ = 0;
};

// A file name as a link's target, escaped for an attribute in double
// quotes, terminated.
class AttributeText {
 public:
  bool Make(std::string_view name) noexcept {
    UrlText url;
    if (!url.Make(name)) return false;
    const std::size_t length = EscapedLength(url.View(), LineBreaks::AsGiven);
    if (length >= SIZE_MAX) return false;
    text_.reset(new (std::nothrow) char[length + 1]);
    if (!text_) return false;
    *WriteEscaped(url.View(), text_.get(), LineBreaks::AsGiven) = '\0';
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
  return PieceLength(Markup::kPartTableEnd) + std::size_t(link.Length()) +
         PieceLength(Markup::kPartDocumentEnd) +
         3 * DocumentWriter::kLineEnd.size();
}

std::error_code WritePartEnd(DocumentWriter& file,
                             std::string_view next) noexcept {
  LineBuffer link;
  if (!NextLink(next, link)) return ErrorCode(std::errc::not_enough_memory);
  const bool written =
      file.WriteLine(Markup::kPartTableEnd) &&
      file.WriteLine({link.Data(), std::size_t(link.Length())}) &&
      file.WriteLine(Markup::kPartDocumentEnd);
  return written ? std::error_code() : file.RefusalCause();
}

std::error_code WritePartLinks(DocumentWriter& file, std::string_view first,
                               std::string_view previous) noexcept {
  AttributeText firstName;
  AttributeText previousName;
  LineBuffer line;
  if (!firstName.Make(first) || !previousName.Make(previous) ||
      !line.Format(Markup::kPartLinksFormat, firstName.CStr(),
                   previousName.CStr())) {
    return ErrorCode(std::errc::not_enough_memory);
  }
  return file.WriteLine({line.Data(), std::size_t(line.Length())})
             ? std::error_code()
             : file.RefusalCause();
}

}  // namespace tablelog::detail
