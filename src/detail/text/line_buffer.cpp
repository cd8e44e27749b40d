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
  va_copy(retry, args);
  length = std::vsnprintf(data, std::size_t(capacity), format, args);
  if (length >= capacity) {
    length = Grow(length)
                 ? std::vsnprintf(data, std::size_t(capacity), format, retry)
                 : -1;
  }
  va_end(retry);
  va_end(args);
  if (length >= 0) return true;
  length = 0;
  return false;
}

bool LineBuffer::Grow(int textLength) noexcept {
  if (textLength < INT_MAX) {
    heapBytes.reset(new (std::nothrow) char[std::size_t(textLength) + 1]);
  } else {
    heapBytes.reset();
  }
  if (!heapBytes) {
    data = inlineBytes;
    capacity = kInlineSize;
    return false;
  }
  data = heapBytes.get();
  capacity = textLength + 1;
  return true;
}

}  // namespace tablelog::detail
