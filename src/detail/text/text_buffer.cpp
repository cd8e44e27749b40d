/*
 * Holds the slower paths of the buffer: measuring a text, replacing the array and terminating the
 * content. A replaced array's content is dropped, not carried over.
 */
#include "detail/text/text_buffer.h"

#include <climits>
#include <cstring>
#include <new>

#include "detail/text/short_copy.h"

namespace tablelog::detail {

bool TextBuffer::Reserve(int size) noexcept {
  Release();
  if (size <= 0) return true;
  data_.reset(new (std::nothrow) char[size]);
  if (!data_) return false;
  capacity_ = size;
  return true;
}

bool TextBuffer::AssignGrowing(const char* text, int length) noexcept {
  if (text == nullptr || length < -1) return false;
  std::size_t count = length == -1 ? std::strlen(text) : std::size_t(length);
  // The array must also hold the terminator CStr writes.
  if (count >= std::size_t(INT_MAX)) return false;
  const int size = static_cast<int>(count);
  // Equal sizes grow too, for the terminator: 100 bytes in an array of 100 move to one of 101.
  if (size >= capacity_ && !Reserve(size + 1)) return false;
  CopyBytes(data_.get(), text, count);
  this->length_ = size;
  return true;
}

const char* TextBuffer::CStr() noexcept {
  if (!data_) return "";
  // In bounds, since length_ stays below capacity_ whenever there is an array.
  data_[length_] = '\0';
  return data_.get();
}

void TextBuffer::Release() noexcept {
  data_.reset();
  length_ = 0;
  capacity_ = 0;
}

}  // namespace tablelog::detail
