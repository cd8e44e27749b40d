#ifndef TABLELOG_DETAIL_UNLOCKED_STDIO_H_
#define TABLELOG_DETAIL_UNLOCKED_STDIO_H_

#include <cstdio>
#include <cstring>

namespace tablelog::detail {

// Takes and gives up a stream's own lock, the one every stdio call on the
// stream takes, so that several writes under it can skip it each. Where the
// C library has no such calls, nothing is taken and WriteUnlocked locks as
// fwrite does.
inline void LockStream(std::FILE* stream) noexcept {
#if defined(__GLIBC__) || defined(__unix__) || defined(__APPLE__)
  flockfile(stream);
#elif defined(_WIN32)
  _lock_file(stream);
#else
  (void)stream;
#endif
}

inline void UnlockStream(std::FILE* stream) noexcept {
#if defined(__GLIBC__) || defined(__unix__) || defined(__APPLE__)
  funlockfile(stream);
#elif defined(_WIN32)
  _unlock_file(stream);
#else
  (void)stream;
#endif
}

// fwrite for a stream whose lock the calling thread holds (LockStream).
inline std::size_t WriteUnlocked(const void* bytes, std::size_t count,
                                 std::FILE* stream) noexcept {
#if defined(__GLIBC__) && defined(__USE_MISC)
  if (count == 0) return 0;  // nothing to copy, and no put area may exist yet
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
