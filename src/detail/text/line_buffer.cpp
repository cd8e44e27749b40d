/*
 * Formats into the array at hand first, and only a text that turns out too long costs an exact
 * heap array and a second formatting.
 */
#include "detail/text/line_buffer.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace tablelog::detail {

bool LineBuffer::Format(const char* format, ...) noexcept {
  std::va_list args;
  std::va_list retry;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second needs its own copy.
  va_copy(retry, args);
  length_ = std::vsnprintf(data_, std::size_t(capacity_), format, args);
  // The length leaves out the terminator: 300 characters do not fit 300 bytes and need 301.
  if (length_ >= capacity_) {
    length_ = Grow(length_)
                  ? std::vsnprintf(data_, std::size_t(capacity_), format, retry)
                  : -1;
  }
  va_end(retry);
  va_end(args);
  if (length_ >= 0) return true;
  length_ = 0;
  return false;
}

bool LineBuffer::Grow(int textLength) noexcept {
  if (textLength < INT_MAX) {
    heapBytes_.reset(new (std::nothrow) char[std::size_t(textLength) + 1]);
  } else {
    heapBytes_.reset();
  }
  if (!heapBytes_) {
    // The reset has freed any earlier heap array, so data_ must not keep pointing there.
    data_ = inlineBytes_;
    capacity_ = kInlineSize;
    return false;
  }
  data_ = heapBytes_.get();
  capacity_ = textLength + 1;
  return true;
}

}  // namespace tablelog::detail
