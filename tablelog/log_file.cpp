#include "tablelog/log_file.h"

#include <cstring>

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

int LogFile::Write(const void* bytes, int length) noexcept {
  if (length <= 0) return 0;
  return static_cast<int>(std::fwrite(bytes, 1, std::size_t(length), stream));
}

bool LogFile::WriteLine(const char* text, int length) noexcept {
  const std::size_t count =
      length == -1 ? std::strlen(text) : std::size_t(length < 0 ? 0 : length);
  if (std::fwrite(text, 1, count, stream) < count) return false;
  // fwrite, not fputc: some C runtimes (seen under Wine) flush a fully
  // buffered stream at every fputc of a line feed.
  return std::fwrite("\n", 1, 1, stream) == 1;
}

bool LogFile::Flush() noexcept {
  return stream != nullptr && std::fflush(stream) == 0;
}

void LogFile::Close() noexcept {
  if (stream == nullptr) return;
  std::fclose(stream);
  stream = nullptr;
}

}  // namespace tablelog
