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

// Copies 16 bytes in one copy of a length known to the compiler.
inline void Copy16(char* to, const char* from) noexcept {
  char bytes[16];
  std::memcpy(bytes, from, sizeof bytes);
  std::memcpy(to, bytes, sizeof bytes);
}

// Copies one of the ready-made pieces of a row (a column's head, a span
// head, a font's opening), at most 128 bytes, in up to four fixed-size
// copies that may overlap: a piece keeps its length for a whole table, so
// the choice of copies is always foreseen, where a memcpy call of unknown
// length would decide again each time. Nothing past the piece is written.
inline void CopyPiece(char* to, const char* from, std::size_t size) noexcept {
  if (size > 64) {
    std::memcpy(to, from, size);  // a spanning head with an alignment
  } else if (size > 32) {
    Copy16(to, from);
    Copy16(to + 16, from + 16);
    Copy16(to + size - 32, from + size - 32);
    Copy16(to + size - 16, from + size - 16);
  } else if (size >= 16) {
    Copy16(to, from);
    Copy16(to + size - 16, from + size - 16);
  } else {
    CopyShort(to, from, size);
  }
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_TEXT_SHORT_COPY_H_
