#include "detail/log/part_sequence.h"

#include <algorithm>
#include <cstdint>

#include "detail/io/log_file.h"
#include "detail/markup/part_frame.h"
#include "detail/text/text_buffer.h"

namespace tablelog::detail {

namespace {

// What the ending of part `number` adds, or SIZE_MAX when it cannot be
// known: then every row ends its part, and the parts cannot grow past the
// cap.
std::size_t EndLength(const PartNames& names, int number) noexcept {
  TextBuffer next;
  if (!names.FileName(number + 1, next)) return SIZE_MAX;
  return PartEndLength(next.View());
}

}  // namespace

void PartSequence::Clear() noexcept {
  number_ = 1;
  keep_ = 0;
  cap_ = 0;
  rowLimit_ = 0;
}

std::error_code PartSequence::Start(std::string_view first, bool isPath,
                                    std::size_t partBytes, int keep,
                                    OpenMode mode) noexcept {
  Clear();
  if (!names_.Start(first, isPath)) {
    return ErrorCode(std::errc::not_enough_memory);
  }
  // A folder that cannot be listed fails Open: Append would take the wrong
  // part for the last, Overwrite leave earlier parts to follow the new ones.
  std::error_code cause;
  switch (mode) {
    case OpenMode::Overwrite:
      // No part of an earlier run may follow the new ones.
      cause = names_.RemoveLater();
      break;
    case OpenMode::Append:
      cause = names_.LastExisting(number_);
      break;
  }
  if (cause) {
    number_ = 1;
    return cause;
  }
  keep_ = keep;
  cap_ = partBytes;
  NoteEndLength();
  return {};
}

Reservation PartSequence::Room(Reservation room, bool hasRow,
                               std::uint64_t held) const noexcept {
  if (!hasRow) return room;
  const std::size_t left =
      held >= rowLimit_ ? 0 : std::size_t(rowLimit_ - held);
  room.capacity = room.used + std::min(left, room.capacity - room.used);
  return room;
}

void PartSequence::RemoveUnkept(int next) noexcept {
  if (keep_ > 0 && next - keep_ >= 1) {
    static_cast<void>(names_.Remove(next - keep_));
  }
}

void PartSequence::Advance() noexcept {
  ++number_;
  NoteEndLength();
}

void PartSequence::NoteEndLength() noexcept {
  const std::size_t ending = EndLength(names_, number_);
  rowLimit_ = ending < cap_ ? cap_ - ending : 0;
}

}  // namespace tablelog::detail
