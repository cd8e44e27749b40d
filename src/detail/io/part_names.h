#ifndef TABLELOG_DETAIL_IO_PART_NAMES_H_
#define TABLELOG_DETAIL_IO_PART_NAMES_H_

#include <cstddef>
#include <string_view>
#include <system_error>

#include "detail/text/text_buffer.h"

namespace tablelog::detail {

// The files of a document written in parts. Part 1 is the name Open was
// given; part k, from 2 on, is that name with ".k" before its extension
// (run.htm, run.2.htm), or at its end where the file name has none. Names
// are kept as narrow text, the name's own bytes (UTF-8 on Windows for a
// path), which is also what stream openers and links are given; a document
// opened by a path opens its parts by a path too.
class PartNames {
 public:
  PartNames() noexcept = default;
  PartNames(const PartNames&) = delete;
  PartNames& operator=(const PartNames&) = delete;

  // Names the parts after `first`, a narrow name or a path's narrow text.
  bool Start(std::string_view first, bool isPath) noexcept;

  // The name of part `number` (1 or more) into `out`.
  bool Name(int number, TextBuffer& out) const noexcept;
  // The file name of part `number` alone, what links between parts say.
  bool FileName(int number, TextBuffer& out) const noexcept;
  // Whether `name` is the first part's name, the one Open was given.
  bool IsFirst(std::string_view name) const noexcept;
  // Removes part `number`, if it exists: its cause where it stays.
  std::error_code Remove(int number) noexcept;
  // The highest part from 2 on that exists in the folder of the first into
  // `last`, 1 when none does. The folder is listed, not probed part after
  // part: a run that kept only its last parts leaves a gap before them. The
  // listing's cause where the folder cannot be listed, and then `last` is
  // not to be used: a part may have gone unseen.
  std::error_code LastExisting(int& last) const noexcept;
  // Removes every part from 2 on that the listing of that folder finds, and
  // only those. The listing's cause where it fails, and then nothing is
  // removed; otherwise the first cause of a part that stays, once every
  // other has been removed.
  std::error_code RemoveLater() noexcept;

  bool IsPath() const noexcept { return isPath_; }

 private:
  // Where the name's extension starts, or its end without one.
  std::size_t ExtensionAt() const noexcept;
  // The number of the part that `file` (a name in the first part's folder)
  // is, from 2 on; 0 for any other file.
  int PartNumberOf(std::string_view file) const noexcept;
  // Calls `visit` with the number of every part from 2 on in the folder:
  // the listing's cause where it fails.
  template <typename Visit>
  std::error_code ForEachLaterPart(Visit visit) const noexcept;

  TextBuffer first_;
  std::size_t fileNameAt_ = 0;  // where the last component starts
  bool isPath_ = false;
  TextBuffer scratch_;  // a part's name for Remove
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_PART_NAMES_H_
