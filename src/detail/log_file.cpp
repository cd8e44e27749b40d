#include "detail/log_file.h"

#include <cerrno>
#include <cstring>

#include "detail/file_system.h"

namespace tablelog::detail {

namespace {

// errno is cleared before each call whose failure it explains, so that a
// stale value is never taken for the cause.
std::error_code LastError() noexcept {
  const int number = errno;
  if (number == 0) return ErrorCode(std::errc::io_error);
  return std::error_code(number, std::generic_category());
}

}  // namespace

bool LogFile::Open(const char* name, const char* modeText) noexcept {
  Close();
  errno = 0;
  return Adopt(std::fopen(name, modeText));
}

bool LogFile::Open(const std::filesystem::path& name,
                   const char* modeText) noexcept {
  Close();
  errno = 0;
  return Adopt(detail::OpenStream(name, modeText));
}

bool LogFile::Adopt(std::FILE* newStream) noexcept {
  return Take(newStream, true);
}

bool LogFile::Borrow(std::FILE* newStream) noexcept {
  return Take(newStream, false);
}

bool LogFile::Take(std::FILE* newStream, bool owned) noexcept {
  // Read before Close, whose fclose may set errno again.
  const std::error_code cause =
      newStream == nullptr ? LastError() : std::error_code();
  Close();
  stream = newStream;
  ownsStream = owned;
  error = cause;
  return stream != nullptr;
}

bool LogFile::Write(const void* bytes, std::size_t count) noexcept {
  if (stream == nullptr || Failed()) return false;
  if (count == 0) return true;
  errno = 0;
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
  if (stream == nullptr || Failed()) return false;
  errno = 0;
  return Check(std::fflush(stream) == 0 && std::ferror(stream) == 0);
}

bool LogFile::Check(bool done) noexcept {
  if (!done && !Failed()) error = LastError();
  return done;
}

bool LogFile::Close() noexcept {
  if (stream == nullptr) return false;
  std::FILE* const closing = stream;
  stream = nullptr;
  if (!ownsStream) return true;
  errno = 0;
  return Check(std::fclose(closing) == 0);
}

}  // namespace tablelog::detail
