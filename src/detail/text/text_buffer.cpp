#include "detail/text/text_buffer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace tablelog::detail {

bool TextBuffer::Reserve(int size) noexcept {
  Release();
  if (size <= 0) return true;
  data_.reset(new (std::nothrow) char[size]);
  if (!data_) return false;
  capacity_ = size;
  return true;
}

namespace {

// Most texts of a cell are short: up to 16 bytes they are copied in two
// fixed-size copies that may overlap, without the call of a memcpy of
// unknown length.
void CopyBytes(char* to, const char* from, std::size_t count) noexcept {
  if (count >= 8 && count <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else {
    std::memcpy(to, from, count);
  }
}

}  // namespace

bool TextBuffer::Assign(const char* text, int length) noexcept {
  if (text == nullptr || length < -1) return false;
  std::size_t count = length == -1 ? std::strlen(text) : std::size_t(length);
  // The array must also hold the terminator CStr writes.
  if (count >= std::size_t(INT_MAX)) return false;
  const int size = static_cast<int>(count);
  if (size >= capacity_ && !Reserve(size + 1)) return false;
  CopyBytes(data_.get(), text, count);
  this->length_ = size;
  return true;
}

const char* TextBuffer::CStr() noexcept {
  if (!data_) return "";
  data_[length_] = '\0';
  return data_.get();
}

void TextBuffer::Release() noexcept {
  data_.reset();
  length_ = 0;
  capacity_ = 0;
}

}  // namespace tablelog::detail
