/*
 * Wraps one stdio stream whose pointer is null whenever none is held. Write and WriteLine use it
 * unchecked, so callers open it first.
 */
#include "tablelog/log_file.h"

#include <cstring>

#include "tablelog/detail/unlocked_stdio.h"

namespace tablelog {

bool LogFile::Open(const char* name, const char* modeText) noexcept {
  Close();
  stream = std::fopen(name, modeText);
  return stream != nullptr;
}

bool LogFile::Exists(const char* name) noexcept {
  // Mode "r" never creates the file; one that exists but cannot be read counts as missing.
  std::FILE* probe = std::fopen(name, "r");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

int LogFile::Write(const void* bytes, int length) noexcept {
  if (length <= 0) return 0;
  return static_cast<int>(
      detail::WriteUnlocked(bytes, std::size_t(length), stream));
}

bool LogFile::WriteLine(const char* text, int length) noexcept {
  // Negative lengths other than -1 count as 0, leaving just the line feed.
  const std::size_t count =
      length == -1 ? std::strlen(text) : std::size_t(length < 0 ? 0 : length);
  if (detail::WriteUnlocked(text, count, stream) < count) return false;
  return detail::WriteUnlocked("\n", 1, stream) == 1;
}

void LogFile::Close() noexcept {
  if (stream == nullptr) return;
  std::fclose(stream);
  // Makes a repeated Close, such as the destructor's, do nothing.
  stream = nullptr;
}

}  // namespace tablelog
