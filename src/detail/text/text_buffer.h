#ifndef TABLELOG_DETAIL_TEXT_TEXT_BUFFER_H_
#define TABLELOG_DETAIL_TEXT_TEXT_BUFFER_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "detail/text/short_copy.h"

namespace tablelog::detail {

// An owned piece of 8-bit text with explicit length and capacity. Content is
// copied in by length and is NUL-terminated only when CStr asks for it.
// Growth replaces the array and never shrinks it, so a buffer that is reused
// for texts of similar length allocates once.
class TextBuffer {
 public:
  TextBuffer() noexcept = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Drops the content and provides a fresh, uninitialised array of `size`
  // bytes. A size of 0 or less leaves no array and succeeds. On allocation
  // failure the buffer is left empty and the result is false.
  bool Reserve(int size) noexcept;

  // Copies `length` bytes of `text` (-1: up to its terminator). Null text,
  // another negative length, or a length with no room left for a terminator
  // is refused and changes nothing. A text that does not fit replaces the
  // array by one of length + 1 bytes; if that fails, the buffer is empty.
  bool Assign(const char* text, int length = -1) noexcept {
    // Inline where the text fits, as most do after the first: a column's
    // text is set for every row.
    if (text != nullptr && length >= 0 && length < capacity_) {
      CopyBytes(data_.get(), text, std::size_t(length));
      length_ = length;
      return true;
    }
    return AssignGrowing(text, length);
  }

  // Terminates the content and returns it; an empty string when there is no
  // array. Valid until the next Assign, Reserve or Release.
  const char* CStr() noexcept;

  // The content, unterminated; valid as CStr's result is.
  std::string_view View() const noexcept {
    return data_ ? std::string_view(data_.get(), std::size_t(length_))
                 : std::string_view();
  }

  void Release() noexcept;

  // Trades contents with `other`, allocating nothing.
  void Swap(TextBuffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(length_, other.length_);
    std::swap(capacity_, other.capacity_);
  }

  int Length() const noexcept { return length_; }
  int Capacity() const noexcept { return capacity_; }

 private:
  // Assign of a text that is terminated, or does not fit the array.
  bool AssignGrowing(const char* text, int length) noexcept;

  std::unique_ptr<char[]> data_;
  int length_ = 0;
  int capacity_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_TEXT_TEXT_BUFFER_H_
