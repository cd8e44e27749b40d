#include "detail/markup/document_mender.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "detail/io/file_system.h"
#include "detail/markup/html32_markup.h"
#include "detail/markup/html_parsing_names.h"

namespace tablelog::detail {

namespace {

using Block = char[DocumentMender::kTailSize];

// A table's tag that begins before a block's end shows itself once its name
// is read: "</caption" and the byte after it.
constexpr std::size_t kNameOverlap = 16;

// The follower tells how many tables are open from the first tag of a
// table or its parts: the frame's tags that the mender looks for must be
// ones that HTML's parser reads as a table's start and end and a part's
// start.
constexpr bool IsTablePartStart(std::string_view tag) noexcept {
  for (const std::string_view part : HtmlParsing::kTableParts) {
    if (IsTagOf(tag, HtmlParsing::kTagOpen, part)) return true;
  }
  return false;
}
static_assert(IsTagOf(Markup::kTableTagName, HtmlParsing::kTagOpen,
                      HtmlParsing::kTable) &&
              IsTagOf(Markup::kTableEndTagName, HtmlParsing::kEndTagOpen,
                      HtmlParsing::kTable) &&
              IsTablePartStart(Markup::kRowTagName));

// The last line of every document the log ends: its body's and its own
// end, and the line feed that DocumentWriter::WriteLine ends it with.
constexpr std::size_t kDocumentEndLength =
    PieceLength(Markup::kPartDocumentEnd) + DocumentWriter::kLineEnd.size();

bool EndsWithDocumentEnd(std::string_view tail) noexcept {
  return tail.size() >= kDocumentEndLength && tail.back() == '\n' &&
         tail.substr(tail.size() - kDocumentEndLength,
                     kDocumentEndLength - 1) == Markup::kPartDocumentEnd;
}

// Whether `tail` ends with the trailer's line: the trailer, then the line
// feed that DocumentWriter::WriteLine ends it with.
bool EndsWithTrailer(std::string_view tail) noexcept {
  constexpr std::string_view kTrailer = Markup::kTrailer;
  if (tail.size() <= kTrailer.size() || tail.back() != '\n') return false;
  tail.remove_suffix(1);
  return tail.substr(tail.size() - kTrailer.size()) == kTrailer;
}

// A document's bytes in memory, read as a ReadOnlyFile's are.
class MemoryBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) noexcept : bytes_(bytes) {}

  std::uint64_t Size() const noexcept { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer,
                     std::size_t count) const noexcept {
    if (offset >= bytes_.size()) return 0;
    const auto got =
        std::size_t(std::min<std::uint64_t>(count, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return got;
  }

 private:
  std::string_view bytes_;
};

MarkupFollower::Start StartAt(std::uint64_t offset) noexcept {
  return offset == 0 ? MarkupFollower::Start::Document
                     : MarkupFollower::Start::Unknown;
}

// Follows the bytes from `from` up to `to`, a block at a time. False when
// they cannot all be read.
template <typename Bytes>
bool FollowRange(Bytes& bytes, std::uint64_t from, std::uint64_t to,
                 Block& block, MarkupFollower& follower) noexcept {
  while (from < to) {
    const auto wanted =
        std::size_t(std::min<std::uint64_t>(to - from, sizeof block));
    if (bytes.ReadAt(from, block, wanted) != wanted) return false;
    follower.Follow({block, wanted});
    from += wanted;
  }
  return true;
}

// The bytes from `from` on hold no table's tag: goes back a block at a time
// until the bytes from there show one, or from the file's start, and
// follows them to the end `size`. False, leaving `follower` as it was, when
// a read fails.
template <typename Bytes>
bool FollowFurtherBack(Bytes& bytes, std::uint64_t size, std::uint64_t from,
                       Block& block, MarkupFollower& follower) noexcept {
  for (std::uint64_t searched = from; searched > 0;) {
    const std::uint64_t start =
        searched > sizeof block ? searched - sizeof block : 0;
    MarkupFollower found(StartAt(start));
    const std::uint64_t shown = std::min(size, searched + kNameOverlap);
    if (!FollowRange(bytes, start, shown, block, found)) return false;
    if (found.Anchored()) {
      if (!FollowRange(bytes, shown, size, block, found)) return false;
      follower = found;
      return true;
    }
    searched = start;
  }
  return false;
}

// What ends the document that `bytes` hold up to `end`, read from as far
// back as needed, into `ending`; `blank` tells whether those bytes are only
// white space. False, changing nothing, when they cannot be read.
template <typename Bytes>
bool EndingAt(Bytes& bytes, std::uint64_t end, Block& block,
              MarkupFollower::Ending& ending, bool& blank) noexcept {
  const std::uint64_t start = end > sizeof block ? end - sizeof block : 0;
  const auto wanted = std::size_t(end - start);
  if (bytes.ReadAt(start, block, wanted) != wanted) return false;
  MarkupFollower follower(StartAt(start));
  follower.Follow({block, wanted});
  if (!follower.Anchored()) {
    FollowFurtherBack(bytes, end, start, block, follower);
  }
  blank = follower.Blank();
  ending = blank ? MarkupFollower::Ending() : follower.End();
  return true;
}

// The bytes a search back reads beyond its block, so that a word that
// starts in the block is seen whole.
constexpr std::size_t kWordOverlap = 8;

// Searches the bytes before `end` from the back, a block at a time, with
// `find(view, limit)`, which gives the offset in `view` that a hit starting
// before `limit` stands for, or npos. The file's offset of the last hit,
// `none` when there is none, nullopt when a read fails.
template <typename Bytes, typename Find>
std::optional<std::uint64_t> SearchBack(Bytes& bytes, std::uint64_t end,
                                        Block& block, std::uint64_t none,
                                        Find find) noexcept {
  constexpr std::size_t kStep = sizeof block - kWordOverlap;
  for (std::uint64_t blockEnd = end; blockEnd > 0;) {
    const std::uint64_t start = blockEnd > kStep ? blockEnd - kStep : 0;
    const auto wanted = std::size_t(
        std::min<std::uint64_t>(end, blockEnd + kWordOverlap) - start);
    if (bytes.ReadAt(start, block, wanted) != wanted) return std::nullopt;
    const std::size_t hit =
        find(std::string_view(block, wanted), std::size_t(blockEnd - start));
    if (hit != std::string_view::npos) return start + hit;
    blockEnd = start;
  }
  return none;
}

// Where the last whole row or line before `end` ends: just after the last
// line feed, or at the last row's start tag, whichever is later; 0 when
// there is neither.
std::size_t LastRowOrLineEnd(std::string_view view,
                             std::size_t limit) noexcept {
  constexpr std::string_view kRow = Markup::kRowTagName;
  std::size_t lineEnd = view.rfind('\n', limit - 1);
  if (lineEnd != std::string_view::npos) ++lineEnd;
  std::size_t row = view.rfind(kRow, limit - 1);
  // "<TRACK" or the like is no row; a cut right after "<TR" may be one.
  while (row != std::string_view::npos && row + kRow.size() < view.size() &&
         view[row + kRow.size()] != ' ' && view[row + kRow.size()] != '>') {
    row = row == 0 ? std::string_view::npos : view.rfind(kRow, row - 1);
  }
  if (lineEnd == std::string_view::npos) return row;
  if (row == std::string_view::npos) return lineEnd;
  return std::max(lineEnd, row);
}

// Whether the bytes from `start` begin with `word`.
template <typename Bytes>
bool StartsWith(Bytes& bytes, std::uint64_t start,
                std::string_view word) noexcept {
  char read[16];
  return word.size() <= sizeof read &&
         bytes.ReadAt(start, read, word.size()) == word.size() &&
         std::string_view(read, word.size()) == word;
}

// Whether the bytes before `end` hold the body's tag, a table's or a row's:
// `end` lies in the body, not in the head. Nullopt when a read fails.
template <typename Bytes>
std::optional<bool> InBody(Bytes& bytes, std::uint64_t end,
                           Block& block) noexcept {
  constexpr std::string_view kMarks[] = {
      Markup::kBodyTagName, Markup::kTableTagName, Markup::kTableEndTagName,
      Markup::kRowTagName};
  const auto find = [&](std::string_view view, std::size_t limit) {
    for (std::string_view mark : kMarks) {
      const std::size_t at = view.rfind(mark, limit - 1);
      if (at != std::string_view::npos && at + mark.size() <= view.size()) {
        return at;
      }
    }
    return std::string_view::npos;
  };
  const std::optional<std::uint64_t> found =
      SearchBack(bytes, end, block, end, find);
  if (!found) return std::nullopt;
  return *found != end;
}

// Where a crash's cut is cut back to: the end of the last whole row or line,
// and before a table's opening and caption that no whole row follows, so
// that the end left holds no half tag, no empty row and no empty table; 0
// where the cut lies in the head. Nullopt when a read fails: nothing is
// cut then.
template <typename Bytes>
std::optional<std::uint64_t> CutBack(Bytes& bytes, std::uint64_t end,
                                     Block& block) noexcept {
  std::optional<std::uint64_t> cut =
      SearchBack(bytes, end, block, 0, LastRowOrLineEnd);
  while (cut && *cut > 0) {
    const auto lineEnd = [](std::string_view view, std::size_t limit) {
      const std::size_t at = view.rfind('\n', limit - 1);
      return at == std::string_view::npos ? at : at + 1;
    };
    char last = '\0';
    if (bytes.ReadAt(*cut - 1, &last, 1) != 1) return std::nullopt;
    if (last != '\n') break;
    const std::optional<std::uint64_t> line =
        SearchBack(bytes, *cut - 1, block, 0, lineEnd);
    if (!line) return std::nullopt;
    if (StartsWith(bytes, *line, Markup::kCaptionLineStart)) {
      cut = line;
    } else {
      if (StartsWith(bytes, *line, Markup::kTableLineStart)) cut = line;
      break;
    }
  }
  if (!cut || *cut == 0) return cut;
  const std::optional<bool> inBody = InBody(bytes, *cut, block);
  if (!inBody) return std::nullopt;
  return *inBody ? *cut : 0;
}

// Whether `rest` is `pieces` one after the other, or, where `atEnd` says
// that the bytes end with `rest`, their start.
bool StartsWithPieces(std::string_view rest, bool atEnd,
                      std::initializer_list<std::string_view> pieces) noexcept {
  for (const std::string_view piece : pieces) {
    const std::size_t shared = std::min(rest.size(), piece.size());
    if (rest.substr(0, shared) != piece.substr(0, shared)) return false;
    if (shared < piece.size()) return atEnd;
    rest.remove_prefix(shared);
  }
  return true;
}

bool IsBlankByte(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Where the bytes start after what a blank file holds, a UTF-8 byte order
// mark and then white space; nullopt when a read fails.
template <typename Bytes>
std::optional<std::uint64_t> AfterBlank(Bytes& bytes, Block& block) noexcept {
  constexpr std::string_view kByteOrderMark = HtmlParsing::kByteOrderMark;
  const std::uint64_t size = bytes.Size();
  std::uint64_t at =
      StartsWith(bytes, 0, kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (at < size) {
    const auto wanted =
        std::size_t(std::min<std::uint64_t>(size - at, sizeof block));
    if (bytes.ReadAt(at, block, wanted) != wanted) return std::nullopt;
    const char* const end = block + wanted;
    const char* const text =
        std::find_if_not(static_cast<const char*>(block), end, IsBlankByte);
    at += std::uint64_t(text - block);
    if (text != end) break;
  }
  return at;
}

// Whether the last line before `end` is the body's start tag, the last line
// of every header: nothing of the body follows it. False when a read fails.
template <typename Bytes>
bool EndsWithBodyTag(Bytes& bytes, std::uint64_t end, Block& block) noexcept {
  char last = '\0';
  if (bytes.ReadAt(end - 1, &last, 1) != 1 || last != '\n') return false;
  const auto lineStart = [](std::string_view view, std::size_t limit) {
    const std::size_t at = view.rfind('\n', limit - 1);
    return at == std::string_view::npos ? at : at + 1;
  };
  const std::optional<std::uint64_t> line =
      SearchBack(bytes, end - 1, block, 0, lineStart);
  return line && StartsWith(bytes, *line, Markup::kBodyLineStart);
}

// Whether the bytes start as every document the log writes does, in either
// dialect, after what a blank file may hold: its first line, then the start
// of its head; or are that start, cut short.
template <typename Bytes>
bool StartsAsOwnDocument(Bytes& bytes, Block& block) noexcept {
  const std::optional<std::uint64_t> at = AfterBlank(bytes, block);
  if (!at) return false;
  constexpr std::size_t kLongest =
      std::max(PieceLength(Markup::kDoctype),
               PieceLength(Markup::kValidDoctype)) +
      DocumentWriter::kLineEnd.size() + PieceLength(Markup::kDocumentStart);
  const auto wanted =
      std::size_t(std::min<std::uint64_t>(bytes.Size() - *at, kLongest));
  if (bytes.ReadAt(*at, block, wanted) != wanted) return false;
  const std::string_view start(block, wanted);
  const bool atEnd = *at + wanted == bytes.Size();
  for (const std::string_view doctype :
       {std::string_view(Markup::kDoctype),
        std::string_view(Markup::kValidDoctype)}) {
    if (StartsWithPieces(
            start, atEnd,
            {doctype, DocumentWriter::kLineEnd, Markup::kDocumentStart})) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool DocumentMender::Read(const char* name) noexcept {
  ReadOnlyFile file;
  if (!file.Open(name)) return false;
  Mend(file);
  return true;
}

bool DocumentMender::Read(const std::filesystem::path& name) noexcept {
  ReadOnlyFile file;
  if (!file.Open(name)) return false;
  Mend(file);
  return true;
}

void DocumentMender::Scan(std::string_view document) noexcept {
  MemoryBytes bytes(document);
  Mend(bytes);
}

// The tail is read once; only a tail that shows no table's tag sends the
// mender further back. A document that a crash cut is followed twice: to
// its end, for a continuation that leaves the file as it is, and to where a
// continuation of valid markup cuts it back.
template <typename Bytes>
void DocumentMender::Mend(Bytes& bytes) noexcept {
  ending_ = cutEnding_ = MarkupFollower::Ending();
  blank_ = read_ = clean_ = own_ = bodyOnly_ = false;
  const std::uint64_t size = bytes.Size();
  const std::uint64_t start = size > kTailSize ? size - kTailSize : 0;
  Block tail;
  own_ = StartsAsOwnDocument(bytes, tail);
  const auto wanted = std::size_t(size - start);
  if (bytes.ReadAt(start, tail, wanted) != wanted) return;
  const std::string_view tailBytes(tail, wanted);
  read_ = true;
  size_ = size;
  cut_ = size;
  if (EndsWithDocumentEnd(tailBytes)) {
    clean_ = true;
    cut_ = size - kDocumentEndLength;
  }
  if (EndsWithTrailer(tailBytes)) return;
  EndingAt(bytes, size, tail, ending_, blank_);
  cutEnding_ = ending_;
  if (blank_ || clean_) return;
  // Where a read fails the document is left whole, and ended as it stands.
  const std::optional<std::uint64_t> cut = CutBack(bytes, size, tail);
  MarkupFollower::Ending ending;
  bool blankBefore = false;
  if (!cut || !EndingAt(bytes, *cut, tail, ending, blankBefore)) return;
  cut_ = blankBefore ? 0 : *cut;
  cutEnding_ = ending;
  bodyOnly_ = cut_ != 0 && EndsWithBodyTag(bytes, cut_, tail);
}

std::error_code DocumentMender::WriteEnding(
    DocumentWriter& file, const MarkupFollower::Ending& ending) noexcept {
  if (ending.length == 0 && ending.openTables == 0) return {};
  bool written = file.Write({ending.text, ending.length});
  for (int i = 0; written && i < ending.openTables; ++i) {
    written = file.Write({Markup::kTableEnd, PieceLength(Markup::kTableEnd)});
  }
  return written && file.Write(DocumentWriter::kLineEnd) ? std::error_code()
                                                         : file.RefusalCause();
}

std::error_code DocumentMender::Write(DocumentWriter& file) const noexcept {
  return WriteEnding(file, ending_);
}

std::error_code DocumentMender::WriteCutEnding(
    DocumentWriter& file) const noexcept {
  return WriteEnding(file, cutEnding_);
}

}  // namespace tablelog::detail
