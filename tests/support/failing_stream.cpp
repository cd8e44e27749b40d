#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // fopencookie
#endif
#include "failing_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

struct Cookie {
  int fd;
  WriteBudget* budget;
  char* buffer;  // the stream's, when it buffers
};

// The buffers of buffered streams, each taken once and kept for the next
// streams: they are large, and sanitizers pay for every fresh block. A log
// holds one stream at a time, so two are plenty.
struct BufferSlot {
  char* bytes = nullptr;
  std::size_t size = 0;
  bool used = false;
};

class Buffers {
 public:
  static char* Take(std::size_t size) {
    for (BufferSlot& slot : slots) {
      if (slot.used) continue;
      if (slot.size < size) {
        std::free(slot.bytes);
        slot.bytes = static_cast<char*>(std::malloc(size));
        slot.size = slot.bytes != nullptr ? size : 0;
        if (slot.bytes == nullptr) return nullptr;
      }
      slot.used = true;
      return slot.bytes;
    }
    return nullptr;
  }
  static void Give(char* bytes) {
    for (BufferSlot& slot : slots) {
      if (slot.bytes == bytes && bytes != nullptr) slot.used = false;
    }
  }

 private:
  static inline BufferSlot slots[2];
};

ssize_t WriteCookie(void* cookie, const char* bytes, std::size_t size) {
  auto* stream = static_cast<Cookie*>(cookie);
  std::size_t count = size;
  if (stream->budget->remaining >= 0) {
    count = std::min(count, std::size_t(stream->budget->remaining));
    stream->budget->remaining -= long(count);
  }
  for (std::size_t done = 0; done < count;) {
    const ssize_t written = ::write(stream->fd, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return ssize_t(done);
    done += std::size_t(written);
  }
  if (count < size) errno = ENOSPC;
  // fopencookie wants 0, never a negative value, for a write that failed.
  return ssize_t(count);
}

int CloseCookie(void* cookie) {
  auto* stream = static_cast<Cookie*>(cookie);
  int status = ::close(stream->fd);
  const int closeError = stream->budget->closeError;
  // Not operator new: tests count those. The stream no longer uses its
  // buffer once it closes its cookie.
  Buffers::Give(stream->buffer);
  std::free(stream);
  if (status == 0 && closeError != 0) {
    errno = closeError;
    status = -1;
  }
  return status;
}

}  // namespace

std::FILE* OpenBudgetedStream(const char* fileName, const char* modeText,
                              void* budget) {
  int flags = 0;
  if (std::strcmp(modeText, "ab") == 0) {
    flags = O_WRONLY | O_CREAT | O_APPEND;
  } else if (std::strcmp(modeText, "wb") == 0) {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else {
    return nullptr;
  }
  const int fd = ::open(fileName, flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  auto* cookie = static_cast<Cookie*>(std::malloc(sizeof(Cookie)));
  if (cookie == nullptr) {
    ::close(fd);
    return nullptr;
  }
  auto* limits = static_cast<WriteBudget*>(budget);
  *cookie = Cookie{fd, limits, nullptr};
  if (limits->buffering != _IONBF) {
    cookie->buffer = Buffers::Take(limits->bufferSize);
    if (cookie->buffer == nullptr) {
      CloseCookie(cookie);
      return nullptr;
    }
  }
  cookie_io_functions_t functions{};
  functions.write = &WriteCookie;
  functions.close = &CloseCookie;
  std::FILE* stream = fopencookie(cookie, "w", functions);
  if (stream == nullptr) {
    CloseCookie(cookie);
    return nullptr;
  }
  if (limits->buffering == _IONBF) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
  } else {
    std::setvbuf(stream, cookie->buffer, limits->buffering, limits->bufferSize);
  }
  return stream;
}

std::FILE* OpenFullDevice(const char*, const char*, void*) {
  std::FILE* stream = std::fopen("/dev/full", "wb");
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

}  // namespace testsupport
