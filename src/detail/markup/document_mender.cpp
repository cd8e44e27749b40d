#include "detail/markup/document_mender.h"

#include <algorithm>
#include <cstring>

#include "detail/io/file_system.h"
#include "detail/markup/html32_markup.h"

namespace tablelog::detail {

namespace {

using Block = char[DocumentMender::kTailSize];

// A table's tag that begins before a block's end shows itself once its name
// is read: "</caption" and the byte after it.
constexpr std::size_t kNameOverlap = 16;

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
// mender further back.
template <typename Bytes>
void DocumentMender::Mend(Bytes& bytes) noexcept {
  ending_ = MarkupFollower::Ending();
  blank_ = false;
  const std::uint64_t size = bytes.Size();
  const std::uint64_t start = size > kTailSize ? size - kTailSize : 0;
  Block tail;
  const auto wanted = std::size_t(size - start);
  if (bytes.ReadAt(start, tail, wanted) != wanted) return;
  if (EndsWithTrailer({tail, wanted})) return;
  MarkupFollower follower(StartAt(start));
  follower.Follow({tail, wanted});
  if (!follower.Anchored()) {
    FollowFurtherBack(bytes, size, start, tail, follower);
  }
  blank_ = follower.Blank();
  if (!blank_) ending_ = follower.End();
}

bool DocumentMender::Write(DocumentWriter& file) const noexcept {
  if (!NeedsMending()) return true;
  if (!file.Write(Closing())) return false;
  for (int i = 0; i < OpenTables(); ++i) {
    if (!file.Write({Markup::kTableEnd, PieceLength(Markup::kTableEnd)})) {
      return false;
    }
  }
  return file.Write("\n");
}

}  // namespace tablelog::detail
