#include "detail/log_file.h"

#include <cstring>

#include "detail/file_system.h"

namespace tablelog::detail {

bool LogFile::Open(const char* name, const char* modeText) noexcept {
  Close();
  return Adopt(std::fopen(name, modeText));
}

bool LogFile::Open(const std::filesystem::path& name,
                   const char* modeText) noexcept {
  Close();
  return Adopt(detail::OpenStream(name, modeText));
}

bool LogFile::Adopt(std::FILE* newStream) noexcept {
  Close();
  stream = newStream;
  failed = false;
  return stream != nullptr;
}

bool LogFile::Write(const void* bytes, std::size_t count) noexcept {
  if (stream == nullptr || failed) return false;
  if (count == 0) return true;
  const std::size_t written = std::fwrite(bytes, 1, count, stream);
  // A buffered stream can take every byte and still have failed to pass an
  // earlier part of its buffer on: only its error state tells.
  return Check(written == count && std::ferror(stream) == 0);
}

bool LogFile::WriteLine(const char* text, int length) noexcept {
  const std::size_t count =
      length == -1 ? std::strlen(text) : std::size_t(length < 0 ? 0 : length);
  // A write, not fputc: some C runtimes (seen under Wine) flush a fully
  // buffered stream at every fputc of a line feed.
  return Write(text, count) && Write("\n", 1);
}

bool LogFile::Flush() noexcept {
  if (stream == nullptr || failed) return false;
  return Check(std::fflush(stream) == 0 && std::ferror(stream) == 0);
}

bool LogFile::Check(bool done) noexcept {
  if (!done) failed = true;
  return done;
}

void LogFile::Close() noexcept {
  if (stream == nullptr) return;
  std::fclose(stream);
  stream = nullptr;
  failed = false;
}

}  // namespace tablelog::detail
