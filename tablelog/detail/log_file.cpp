/*
 * Writes bytes and lines to one stdio stream, which the object owns and closes before it takes
 * another. While a Batch holds the stream's lock, writes skip stdio's own locking, so the stream
 * must stay the same until that Batch ends. Writing needs an open stream.
 */
#include "tablelog/detail/log_file.h"

#include <cstring>

#include "tablelog/detail/unlocked_stdio.h"

namespace tablelog {

bool LogFile::Open(const char* name, const char* modeText) noexcept {
  Close();
  return Adopt(std::fopen(name, modeText));
}

bool LogFile::Adopt(std::FILE* newStream) noexcept {
  Close();
  stream = newStream;
  return stream != nullptr;
}

bool LogFile::Exists(const char* name) noexcept {
  std::FILE* probe = std::fopen(name, "r");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

LogFile::Batch::Batch(LogFile& logFile) noexcept : file(logFile) {
  // A Batch made inside another takes no lock and leaves the flag to the outer one.
  if (file.stream == nullptr || file.batched) return;
  detail::LockStream(file.stream);
  file.batched = true;
  holds = true;
}

LogFile::Batch::~Batch() {
  if (!holds) return;
  // Cleared before the unlock, so the flag changes only while the stream is locked.
  file.batched = false;
  detail::UnlockStream(file.stream);
}

int LogFile::Write(const void* bytes, int length) noexcept {
  if (length <= 0) return 0;
  return static_cast<int>(WriteBytes(bytes, std::size_t(length)));
}

bool LogFile::WriteLine(const char* text, int length) noexcept {
  // A length of -1 measures the text; any other negative one, such as -5, writes just the line
  // feed.
  const std::size_t count =
      length == -1 ? std::strlen(text) : std::size_t(length < 0 ? 0 : length);
  if (WriteBytes(text, count) < count) return false;
  // A write, not fputc: some C runtimes (seen under Wine) flush a fully
  // buffered stream at every fputc of a line feed.
  return WriteBytes("\n", 1) == 1;
}

bool LogFile::Flush() noexcept {
  return stream != nullptr && std::fflush(stream) == 0;
}

std::size_t LogFile::WriteBytes(const void* bytes, std::size_t count) noexcept {
  return batched ? detail::WriteUnlocked(bytes, count, stream)
                 : std::fwrite(bytes, 1, count, stream);
}

void LogFile::Close() noexcept {
  if (stream == nullptr) return;
  std::fclose(stream);
  stream = nullptr;
}

}  // namespace tablelog
