#include "detail/markup/document_mender.h"

#include <cstring>

#include "detail/io/file_system.h"
#include "detail/markup/html32_markup.h"

namespace tablelog::detail {

namespace {

// Longer tag names are none that the mender looks for.
constexpr std::size_t kNameSize = 16;

// Elements that have no end tag.
constexpr std::string_view kVoidElements[] = {
    "area",  "base",  "basefont", "bgsound", "br",    "col",
    "embed", "frame", "hr",       "img",     "input", "keygen",
    "link",  "meta",  "param",    "source",  "track", "wbr"};
// Elements whose text runs to their end tag, whatever it holds.
constexpr std::string_view kTextElements[] = {"iframe", "noembed", "noframes",
                                              "script", "style",   "textarea",
                                              "title",  "xmp"};

bool IsLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Tag names are compared without regard to case; `lower` is in lower case.
bool IsNamed(std::string_view name, std::string_view lower) noexcept {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Lower(name[i]) != lower[i]) return false;
  }
  return true;
}

template <std::size_t count>
bool IsOneOf(std::string_view name,
             const std::string_view (&names)[count]) noexcept {
  for (std::string_view candidate : names) {
    if (IsNamed(name, candidate)) return true;
  }
  return false;
}

// Whether `tail` ends with the trailer's line: the trailer, then the line
// feed that DocumentWriter::WriteLine ends it with.
bool EndsWithTrailer(std::string_view tail) noexcept {
  constexpr std::string_view kTrailer = Markup::kTrailer;
  if (tail.size() <= kTrailer.size() || tail.back() != '\n') return false;
  tail.remove_suffix(1);
  return tail.substr(tail.size() - kTrailer.size()) == kTrailer;
}

bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Follows markup byte by byte as an HTML tokenizer does, as far as telling
// what is open at the end needs: tags and their attribute values, comments
// and other declarations, the text of elements that runs to their end tag,
// and how many tables are open.
class MarkupFollower {
 public:
  // Follows bytes that start outside any tag, with `openTables` tables open
  // before them.
  explicit MarkupFollower(int openTables) noexcept : tables_(openTables) {}

  void Follow(std::string_view bytes) noexcept {
    for (char c : bytes) Take(c);
  }

  // What closes what is open, tables aside, appended to `out`.
  void Closing(char* out, std::size_t& length) const noexcept;
  // Tables open once the closing is written.
  int OpenTables() const noexcept;

 private:
  enum class Where {
    Text,           // outside any tag
    TagOpen,        // after '<'
    EndTagOpen,     // after "</"
    TagName,        // in a tag's name
    InTag,          // among its attributes, outside any value
    BeforeValue,    // after an attribute's '='
    UnquotedValue,  // in a value without quotes
    DoubleQuoted,   // in a value in double quotes
    SingleQuoted,   // in a value in single quotes
    MarkupOpen,     // after "<!" or "<!-"
    Declaration,    // a doctype or another declaration, up to its '>'
    Comment,        // after "<!--", up to "-->"
    ElementText,    // the text of `textElement_`, up to its end tag
  };

  void Take(char c) noexcept;
  void TakeInText(char c) noexcept;
  void TakeInElementText(char c) noexcept;
  // Whether `c` is the next byte of the end tag of `textElement_`.
  bool ContinuesEndTag(char c) const noexcept;
  void StartTag(char first, bool end) noexcept;
  void AddToName(char c) noexcept;
  // The tag that `>` (or the closing) ends.
  void EndTag() noexcept;
  std::string_view Name() const noexcept {
    return nameTooLong_ ? std::string_view()
                        : std::string_view(name_, nameLength_);
  }
  bool InAnyTag() const noexcept {
    return where_ == Where::TagName || where_ == Where::InTag ||
           where_ == Where::BeforeValue || where_ == Where::UnquotedValue ||
           where_ == Where::DoubleQuoted || where_ == Where::SingleQuoted;
  }

  Where where_ = Where::Text;
  int tables_;
  // The tag being read, its name as written.
  char name_[kNameSize] = {};
  std::size_t nameLength_ = 0;
  bool nameTooLong_ = false;
  bool endTag_ = false;
  // The element whose text is being read, its name as written, and how
  // much of its end tag has been seen ("</" and the name).
  char textElement_[kNameSize] = {};
  std::size_t textElementLength_ = 0;
  std::size_t endTagSeen_ = 0;
  // Dashes just seen: in "<!-" one, in a comment those before the byte.
  int dashes_ = 0;
};

void MarkupFollower::Take(char c) noexcept {
  switch (where_) {
    case Where::Text:
      TakeInText(c);
      return;
    case Where::TagOpen:
      if (c == '!') {
        where_ = Where::MarkupOpen;
        dashes_ = 0;
      } else if (c == '/') {
        where_ = Where::EndTagOpen;
      } else if (IsLetter(c)) {
        StartTag(c, false);
      } else if (c == '?') {
        where_ = Where::Declaration;
      } else {
        // The '<' was text; this byte starts afresh.
        where_ = Where::Text;
        TakeInText(c);
      }
      return;
    case Where::EndTagOpen:
      if (IsLetter(c)) {
        StartTag(c, true);
      } else {
        where_ = c == '>' ? Where::Text : Where::Declaration;
      }
      return;
    case Where::TagName:
      if (c == '>') {
        EndTag();
      } else if (IsSpace(c) || c == '/') {
        where_ = Where::InTag;
      } else {
        AddToName(c);
      }
      return;
    case Where::InTag:
      if (c == '>') EndTag();
      if (c == '=') where_ = Where::BeforeValue;
      return;
    case Where::BeforeValue:
      if (c == '"') where_ = Where::DoubleQuoted;
      if (c == '\'') where_ = Where::SingleQuoted;
      if (c == '>') EndTag();
      if (where_ == Where::BeforeValue && !IsSpace(c)) {
        where_ = Where::UnquotedValue;
      }
      return;
    case Where::UnquotedValue:
      if (c == '>') EndTag();
      if (IsSpace(c)) where_ = Where::InTag;
      return;
    case Where::DoubleQuoted:
      if (c == '"') where_ = Where::InTag;
      return;
    case Where::SingleQuoted:
      if (c == '\'') where_ = Where::InTag;
      return;
    case Where::MarkupOpen:
      if (c == '-' && dashes_ == 0) {
        dashes_ = 1;
      } else if (c == '-') {
        where_ = Where::Comment;
        dashes_ = 2;  // "<!-->" and "<!--->" end at once
      } else {
        where_ = c == '>' ? Where::Text : Where::Declaration;
      }
      return;
    case Where::Declaration:
      if (c == '>') where_ = Where::Text;
      return;
    case Where::Comment:
      if (c == '>' && dashes_ >= 2) where_ = Where::Text;
      dashes_ = c == '-' ? dashes_ + 1 : 0;
      return;
    case Where::ElementText:
      TakeInElementText(c);
      return;
  }
}

void MarkupFollower::TakeInText(char c) noexcept {
  if (c == '<') where_ = Where::TagOpen;
}

// An end tag of the element ends its text: "</", its name, then a space, a
// '/' or a '>'.
void MarkupFollower::TakeInElementText(char c) noexcept {
  const std::size_t whole = 2 + textElementLength_;
  if (endTagSeen_ == whole) {
    if (IsSpace(c) || c == '/' || c == '>') {
      std::memcpy(name_, textElement_, textElementLength_);
      nameLength_ = textElementLength_;
      nameTooLong_ = false;
      endTag_ = true;
      where_ = Where::InTag;
      if (c == '>') EndTag();
      return;
    }
  } else if (ContinuesEndTag(c)) {
    ++endTagSeen_;
    return;
  }
  endTagSeen_ = c == '<' ? 1 : 0;
}

bool MarkupFollower::ContinuesEndTag(char c) const noexcept {
  if (endTagSeen_ == 0) return c == '<';
  if (endTagSeen_ == 1) return c == '/';
  return Lower(c) == Lower(textElement_[endTagSeen_ - 2]);
}

void MarkupFollower::StartTag(char first, bool end) noexcept {
  where_ = Where::TagName;
  endTag_ = end;
  nameLength_ = 0;
  nameTooLong_ = false;
  AddToName(first);
}

void MarkupFollower::AddToName(char c) noexcept {
  if (nameLength_ == kNameSize) {
    nameTooLong_ = true;
    return;
  }
  name_[nameLength_++] = c;
}

void MarkupFollower::EndTag() noexcept {
  where_ = Where::Text;
  const std::string_view tag = Name();
  if (endTag_) {
    if (IsNamed(tag, "table") && tables_ > 0) --tables_;
    return;
  }
  if (IsNamed(tag, "table")) ++tables_;
  if (IsOneOf(tag, kTextElements)) {
    std::memcpy(textElement_, name_, nameLength_);
    textElementLength_ = nameLength_;
    endTagSeen_ = 0;
    where_ = Where::ElementText;
  }
}

void MarkupFollower::Closing(char* out, std::size_t& length) const noexcept {
  const auto add = [&](std::string_view text) {
    std::memcpy(out + length, text.data(), text.size());
    length += text.size();
  };
  // An end tag of `element`, whose name is at most kNameSize bytes.
  const auto addEndTag = [&](std::string_view element) {
    add("</");
    add(element);
    add(">");
  };
  switch (where_) {
    case Where::Text:
    case Where::TagOpen:  // a '<' the next '<' shows to be text
      return;
    case Where::EndTagOpen:
    case Where::MarkupOpen:
    case Where::Declaration:
      add(">");
      return;
    case Where::Comment:
      add("-->");
      return;
    case Where::ElementText:
      addEndTag(std::string_view(textElement_, textElementLength_));
      return;
    default:
      break;
  }
  if (where_ == Where::DoubleQuoted) add("\"");
  if (where_ == Where::SingleQuoted) add("'");
  add(">");
  // The element of a cut start tag is closed at once: it may be any prefix
  // of a name, so it means nothing that should reach the next run.
  const std::string_view tag = Name();
  if (!endTag_ && !tag.empty() && !IsOneOf(tag, kVoidElements)) addEndTag(tag);
}

int MarkupFollower::OpenTables() const noexcept {
  // A cut end tag of a table closes one once it is ended.
  if (InAnyTag() && endTag_ && IsNamed(Name(), "table") && tables_ > 0) {
    return tables_ - 1;
  }
  return tables_;
}

}  // namespace

bool DocumentMender::Read(const char* name) noexcept {
  char tail[kTailSize];
  FileTail found;
  if (!ReadTail(name, tail, sizeof tail, found)) return false;
  Scan(std::string_view(tail, found.size), found.wholeFile);
  return true;
}

bool DocumentMender::Read(const std::filesystem::path& name) noexcept {
  char tail[kTailSize];
  FileTail found;
  if (!ReadTail(name, tail, sizeof tail, found)) return false;
  Scan(std::string_view(tail, found.size), found.wholeFile);
  return true;
}

void DocumentMender::Scan(std::string_view tail, bool wholeFile) noexcept {
  length_ = 0;
  openTables_ = 0;
  if (EndsWithTrailer(tail) || (wholeFile && tail.empty())) return;
  // Bytes that do not start the file start inside a table, as far as the
  // mender can tell: one more end tag of a table is harmless where none is
  // open, a missing one is not.
  MarkupFollower follower(wholeFile ? 0 : 1);
  follower.Follow(tail);
  follower.Closing(closing_, length_);
  openTables_ = follower.OpenTables();
}

bool DocumentMender::Write(DocumentWriter& file) const noexcept {
  if (!NeedsMending()) return true;
  if (!file.Write({closing_, length_})) return false;
  for (int i = 0; i < openTables_; ++i) {
    if (!file.Write({Markup::kTableEnd, PieceLength(Markup::kTableEnd)})) {
      return false;
    }
  }
  return file.Write("\n");
}

}  // namespace tablelog::detail
