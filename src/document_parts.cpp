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

std::error_code detail::LogState::PrepareParts(
    Destination& to, const OpenOptions& options) noexcept {
  inParts_ = false;
  parts_.Clear();
  if (options.partBytes == 0 || to.stream != nullptr) return {};
  const std::error_code noMemory =
      detail::ErrorCode(std::errc::not_enough_memory);
  // Open made the title a C string.
  if (!partOpening_.KeepHeader(options)) return noMemory;
  if (const std::error_code cause =
          parts_.Start(fileName_.View(), to.path != nullptr, options.partBytes,
                       options.keepParts, options.mode)) {
    return cause;
  }
  if (parts_.Number() > 1) {
    // The stream opener is given the part's name, as for every part.
    if (!parts_.Names().Name(parts_.Number(), fileName_)) return noMemory;
    to = Destination{fileName_.CStr(), nullptr, nullptr,
                     parts_.Names().IsPath()};
  }
  inParts_ = true;
  return {};
}

void detail::LogState::CountContinuedPart() noexcept {
  std::uint64_t size = 0;
  if (!inParts_ ||
      !detail::PartFileBytes(fileName_.CStr(), parts_.Names().IsPath(), size) ||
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
  if (!inParts_) return room;
  return parts_.Room(room, partHasRow_, writer_.DocumentBytes());
}

bool detail::LogState::StartNextPart() noexcept {
  const detail::PartNames& names = parts_.Names();
  const int next = parts_.Number() + 1;
  detail::TextBuffer nextFile;
  detail::TextBuffer firstFile;
  detail::TextBuffer thisFile;
  detail::TextBuffer nextName;
  if (!names.FileName(next, nextFile) || !names.FileName(1, firstFile) ||
      !names.FileName(parts_.Number(), thisFile) ||
      !names.Name(next, nextName)) {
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
  parts_.RemoveUnkept(next);

  const Destination to{fileName_.CStr(), nullptr, nullptr, names.IsPath()};
  if (!OpenFile(to, "wb")) {
    settings_->error = writer_.Error();
    return false;
  }
  parts_.Advance();
  partHasRow_ = false;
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
  if (!parts_.Names().FileName(1, firstFile) ||
      !parts_.Names().FileName(parts_.Number() - 1, previousFile)) {
    return Fail(std::errc::not_enough_memory);
  }
  const std::error_code cause =
      detail::WritePartLinks(writer_, firstFile.View(), previousFile.View());
  return !cause || FailWith(cause);
}

}  // namespace tablelog
