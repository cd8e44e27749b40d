#ifndef TABLELOG_DETAIL_UNLOCKED_STDIO_H_
#define TABLELOG_DETAIL_UNLOCKED_STDIO_H_

#include <cstdio>
#include <cstring>

namespace tablelog::detail {

// fwrite without the stream's own lock, where the C library offers one.
// Only for a stream that one thread uses at a time: the log's file is
// private to the log, and a thread-safe log writes it only under its own
// lock, so taking the stream's lock as well for every cell is pure cost.
inline std::size_t WriteUnlocked(const void* bytes, std::size_t count,
                                 std::FILE* stream) noexcept {
#if defined(__GLIBC__) && defined(__USE_MISC)
  // Bytes that fit the stream's put area go straight in, as glibc's own
  // inline putc_unlocked does with one byte. Line-buffered and unbuffered
  // streams keep that area empty, so they always take the full path.
  if (std::size_t(stream->_IO_write_end - stream->_IO_write_ptr) >= count) {
    std::memcpy(stream->_IO_write_ptr, bytes, count);
    stream->_IO_write_ptr += count;
    return count;
  }
  return fwrite_unlocked(bytes, 1, count, stream);
#elif defined(_MSC_VER) || defined(_UCRT) || \
    (defined(__MSVCRT_VERSION__) && __MSVCRT_VERSION__ >= 0x800)
  return _fwrite_nolock(bytes, 1, count, stream);
#else
  return std::fwrite(bytes, 1, count, stream);
#endif
}

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_UNLOCKED_STDIO_H_
