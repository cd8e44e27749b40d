#include "detail/markup/cell_text.h"

#include <cstring>

#include "detail/markup/html_entities.h"

namespace tablelog::detail {

namespace {

// Counts the bytes that Preformat hands it.
class ByteCount {
 public:
  void Put(std::string_view piece) noexcept { bytes_ += piece.size(); }
  void Put(char) noexcept { ++bytes_; }
  std::size_t Bytes() const noexcept { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// Writes the bytes that Preformat hands it.
class ByteWriter {
 public:
  explicit ByteWriter(char* out) noexcept : at_(out) {}
  void Put(std::string_view piece) noexcept {
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  void Put(char c) noexcept { *at_++ = c; }
  char* End() const noexcept { return at_; }

 private:
  char* at_;
};

constexpr std::size_t kTabStop = 8;

bool StartsCharacter(char c) noexcept {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The UTF-8 characters of `text`, which is well-formed.
std::size_t CharacterCount(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) count += StartsCharacter(c);
  return count;
}

// Hands `out` the escaped, preformatted bytes of `text`, one piece at a
// time. A space is kept where the one before it was a space too or where
// it starts a line, which a browser would otherwise drop; a lone space
// stays a space, where the line may wrap.
template <typename Out>
void Preformat(std::string_view text, Out& out) noexcept {
  std::size_t column = 0;  // characters since the line's start
  bool keepSpace = true;
  const auto space = [&] {
    out.Put(keepSpace ? std::string_view(Markup::kKeptSpace) : " ");
    keepSpace = true;
    ++column;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      out.Put(Markup::kLineBreak);
      column = 0;
      keepSpace = true;
    } else if (c == ' ') {
      space();
    } else if (c == '\t') {
      for (std::size_t n = kTabStop - column % kTabStop; n > 0; --n) space();
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      keepSpace = false;
      // A character as it is, or what stands for the bytes, as in any log
      // text; the tab stops count the characters shown.
      const NonAscii bytes =
          ReadNonAscii(text.data() + i, text.data() + text.size());
      out.Put(bytes.shown);
      column += CharacterCount(bytes.shown);
      i += bytes.length - 1;
    } else {
      keepSpace = false;
      // Escaped as any log text is: markup as entities, control bytes as
      // their pictures.
      const std::string_view replacement = Replacement<true>(c);
      if (replacement.empty()) {
        out.Put(c);
      } else {
        out.Put(replacement);
      }
      ++column;
    }
  }
}

}  // namespace

std::size_t PreformattedLength(std::string_view text, bool escape) noexcept {
  if (!escape) return text.size();
  ByteCount count;
  Preformat(text, count);
  return count.Bytes();
}

char* WritePreformatted(std::string_view text, bool escape,
                        char* out) noexcept {
  if (!escape) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  ByteWriter writer(out);
  Preformat(text, writer);
  return writer.End();
}

std::string_view CutAtCharacter(std::string_view text,
                                std::size_t most) noexcept {
  if (text.size() <= most) return text;
  std::size_t end = most;
  // A UTF-8 character has at most three bytes after its first.
  for (int back = 0; back < 3 && end > 0 && !StartsCharacter(text[end]);
       ++back) {
    --end;
  }
  if (!StartsCharacter(text[end])) end = most;  // no UTF-8 to keep whole
  return text.substr(0, end);
}

namespace {

// The decimal digits of `value`, written from the end of `digits`; returns
// where they start.
char* Digits(std::size_t value, char* end) noexcept {
  do {
    *--end = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

}  // namespace

std::size_t CutNoteLength(std::size_t leftOut) noexcept {
  char digits[20];
  char* const end = digits + sizeof digits;
  return PieceLength(Markup::kCutNote) +
         std::size_t(end - Digits(leftOut, end)) +
         PieceLength(Markup::kCutNoteEnd);
}

char* WriteCutNote(std::size_t leftOut, char* out) noexcept {
  char digits[20];
  char* const end = digits + sizeof digits;
  const char* const start = Digits(leftOut, end);
  ByteWriter writer(out);
  writer.Put(Markup::kCutNote);
  writer.Put({start, std::size_t(end - start)});
  writer.Put(Markup::kCutNoteEnd);
  return writer.End();
}

}  // namespace tablelog::detail
