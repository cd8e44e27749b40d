#ifndef TABLELOG_DETAIL_TEXT_SHORT_COPY_H_
#define TABLELOG_DETAIL_TEXT_SHORT_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tablelog::detail {

// Copies up to 16 bytes in two fixed-size copies that may overlap, without
// the call of a memcpy of unknown length: most texts of a cell are short.
// Nothing past the `size` bytes is written.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from,
                                             std::size_t size) noexcept {
  if (size >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// Copies `size` bytes, short ones as CopyShort does.
[[gnu::always_inline]] inline void CopyBytes(char* to, const char* from,
                                             std::size_t size) noexcept {
  if (size <= 16) {
    CopyShort(to, from, size);
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_TEXT_SHORT_COPY_H_
