#ifndef TABLELOG_DETAIL_LOG_PART_SEQUENCE_H_
#define TABLELOG_DETAIL_LOG_PART_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "detail/io/document_writer.h"
#include "detail/io/part_names.h"
#include "tablelog/options.h"

namespace tablelog::detail {

// The parts of a document written in parts: their names, the current
// part's number, how many of the last parts stay, and the bytes of rows a
// part may hold once its ending is counted. It writes nothing: the log
// ends a part and begins the next, and tells the sequence.
class PartSequence {
 public:
  PartSequence() noexcept = default;
  PartSequence(const PartSequence&) = delete;
  PartSequence& operator=(const PartSequence&) = delete;

  // A document of one part: part 1, and no cap.
  void Clear() noexcept;
  // Starts the parts of a document whose first part is `first` (narrow
  // text, a path's with `isPath`), of at most `partBytes` bytes each, of
  // which the last `keep` stay (0: all): for Append at the last part that
  // exists, for Overwrite at part 1, with every later part an earlier run
  // left removed. The cause where that cannot be done: memory, a folder
  // that cannot be listed, a part that cannot be removed.
  std::error_code Start(std::string_view first, bool isPath,
                        std::size_t partBytes, int keep,
                        OpenMode mode) noexcept;

  int Number() const noexcept { return number_; }
  const PartNames& Names() const noexcept { return names_; }

  // Whether a row of `bytes` bytes ends the current part, which holds
  // `held` bytes, `hasRow` among them. Inline: every row of a document in
  // parts asks.
  bool Ends(bool hasRow, std::uint64_t held, std::size_t bytes) const noexcept {
    return hasRow && held + bytes > rowLimit_;
  }
  // What of `room` rows may take in the current part, which holds `held`
  // bytes: all of it until the part holds a row.
  Reservation Room(Reservation room, bool hasRow,
                   std::uint64_t held) const noexcept;

  // Removes the part that no longer stays once part `next` begins.
  void RemoveUnkept(int next) noexcept;
  // Makes the next part the current one.
  void Advance() noexcept;

 private:
  // Notes what ending the current part adds, and so what rows it may hold.
  void NoteEndLength() noexcept;

  PartNames names_;
  int number_ = 1;
  int keep_ = 0;
  std::size_t cap_ = 0;
  std::uint64_t rowLimit_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_PART_SEQUENCE_H_
