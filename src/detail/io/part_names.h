#ifndef TABLELOG_DETAIL_IO_PART_NAMES_H_
#define TABLELOG_DETAIL_IO_PART_NAMES_H_

#include <cstddef>
#include <string_view>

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
  // Removes part `number`, if it exists.
  bool Remove(int number) noexcept;
  // The highest part from 2 on that exists in the folder of the first, 1
  // when none does. The folder is listed, not probed part after part: a
  // run that kept only its last parts leaves a gap before them.
  int LastExisting() const noexcept;
  // Removes every part from 2 on that exists in that folder.
  void RemoveLater() noexcept;

  bool IsPath() const noexcept { return isPath_; }

 private:
  // Where the name's extension starts, or its end without one.
  std::size_t ExtensionAt() const noexcept;
  // The number of the part that `file` (a name in the first part's folder)
  // is, from 2 on; 0 for any other file.
  int PartNumberOf(std::string_view file) const noexcept;
  // Calls `visit` with the number of every part from 2 on in the folder.
  template <typename Visit>
  void ForEachLaterPart(Visit visit) const noexcept;

  TextBuffer first_;
  std::size_t fileNameAt_ = 0;  // where the last component starts
  bool isPath_ = false;
  TextBuffer scratch_;  // a part's name for Exists and Remove
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_PART_NAMES_H_
