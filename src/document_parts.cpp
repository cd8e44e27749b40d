#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "detail/io/document_writer.h"
#include "detail/io/file_system.h"
#include "detail/io/log_file.h"
#include "detail/markup/document_frame.h"
#include "detail/markup/part_frame.h"
#include "log_state.h"
#include "tablelog/html_log.h"

// A document written in parts: each part a whole document of at most
// OpenOptions::partBytes bytes, linked to its neighbours, which starts with
// the table that was open and the last header row written in it.

namespace tablelog {

namespace {

// What the next part's ending adds, or SIZE_MAX when it cannot be known:
// then every row ends its part, and the parts cannot grow past the cap.
std::size_t EndLength(detail::PartNames& parts, int number) noexcept {
  detail::TextBuffer next;
  if (!parts.FileName(number + 1, next)) return SIZE_MAX;
  return detail::PartEndLength(next.View());
}

}  // namespace

std::error_code detail::LogState::PrepareParts(
    Destination& to, const OpenOptions& options) noexcept {
  partBytes_ = 0;
  partNumber_ = 1;
  if (options.partBytes == 0 || to.stream != nullptr) return {};
  const std::error_code noMemory =
      detail::ErrorCode(std::errc::not_enough_memory);
  // Open made the title a C string.
  if (!parts_.Start(fileName_.View(), to.path != nullptr) ||
      !partOpening_.KeepHeader(options)) {
    return noMemory;
  }
  keepParts_ = options.keepParts;
  // A folder that cannot be listed fails Open: Append would take the wrong
  // part for the last, Overwrite leave earlier parts to follow the new ones.
  std::error_code cause;
  switch (options.mode) {
    case OpenMode::Overwrite:
      // No part of an earlier run may follow the new ones.
      cause = parts_.RemoveLater();
      break;
    case OpenMode::Append:
      cause = parts_.LastExisting(partNumber_);
      break;
  }
  if (cause) return cause;
  if (partNumber_ > 1) {
    // The stream opener is given the part's name, as for every part.
    if (!parts_.Name(partNumber_, fileName_)) return noMemory;
    to = Destination{fileName_.CStr(), nullptr, nullptr, parts_.IsPath()};
  }
  partBytes_ = options.partBytes;
  NoteEndLength();
  return {};
}

void detail::LogState::NoteEndLength() noexcept {
  const std::size_t ending = EndLength(parts_, partNumber_);
  partRowLimit_ = ending < partBytes_ ? partBytes_ - ending : 0;
}

void detail::LogState::CountContinuedPart() noexcept {
  std::uint64_t size = 0;
  if (partBytes_ == 0 ||
      !detail::PartFileBytes(fileName_.CStr(), parts_.IsPath(), size) ||
      size == 0) {
    return;
  }
  // The part holds the rows of the runs before, and the next row is
  // measured against what they left of its room.
  writer_.CountHeld(size);
  partHasRow_ = true;
}

detail::Reservation detail::LogState::PartRoom(
    detail::Reservation room) const noexcept {
  if (partBytes_ == 0 || !partHasRow_) return room;
  const std::uint64_t held = writer_.DocumentBytes();
  const std::size_t left =
      held >= partRowLimit_ ? 0 : std::size_t(partRowLimit_ - held);
  room.capacity = room.used + std::min(left, room.capacity - room.used);
  return room;
}

bool detail::LogState::StartNextPart() noexcept {
  const int next = partNumber_ + 1;
  detail::TextBuffer nextFile;
  detail::TextBuffer firstFile;
  detail::TextBuffer thisFile;
  detail::TextBuffer nextName;
  if (!parts_.FileName(next, nextFile) || !parts_.FileName(1, firstFile) ||
      !parts_.FileName(partNumber_, thisFile) || !parts_.Name(next, nextName)) {
    return Fail(std::errc::not_enough_memory);
  }
  // The part is whole, trailer and all, before the next one is begun. Its
  // link to the next is composed before any of its ending is written: a
  // link that cannot be had for want of memory leaves the part as it is,
  // and the next row tries the switch again.
  std::error_code cause = detail::WritePartEnd(writer_, nextFile.View());
  if (cause && !writer_.Failed()) return FailWith(cause);
  cause = writer_.CloseAfter(cause);
  if (cause) return FailWith(cause);
  fileName_.Swap(nextName);
  if (keepParts_ > 0 && next - keepParts_ >= 1)
    parts_.Remove(next - keepParts_);

  const Destination to{fileName_.CStr(), nullptr, nullptr, parts_.IsPath()};
  if (!OpenFile(to, "wb")) {
    settings_->error = writer_.Error();
    return false;
  }
  partNumber_ = next;
  partHasRow_ = false;
  NoteEndLength();
  // The part's opening reaches the file at once: a crash or a full disk
  // later leaves a part that links back to the others.
  cause = detail::WriteDocumentHeader(writer_, partOpening_.Header());
  if (!cause) {
    cause = detail::WritePartLinks(writer_, firstFile.View(), thisFile.View());
  }
  if (cause) return FailWith(cause);
  cause = partOpening_.WriteTable(writer_, escapeTexts_);
  if (cause) return FailWith(cause);
  return writer_.Flush() || FailWrite();
}

// False with the cause noted, as StartDocument's other steps.
bool detail::LogState::WritePartLinks() noexcept {
  detail::TextBuffer firstFile;
  detail::TextBuffer previousFile;
  if (!parts_.FileName(1, firstFile) ||
      !parts_.FileName(partNumber_ - 1, previousFile)) {
    return Fail(std::errc::not_enough_memory);
  }
  const std::error_code cause =
      detail::WritePartLinks(writer_, firstFile.View(), previousFile.View());
  return !cause || FailWith(cause);
}

}  // namespace tablelog
