#include <sys/stat.h>
#include <unistd.h>

#include "detail/file_system.h"

namespace tablelog::detail {

bool HoldsBytes(const char* name) noexcept {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_size > 0;
}

bool HoldsBytes(const std::filesystem::path& name) noexcept {
  return HoldsBytes(name.c_str());
}

std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept {
  return std::fopen(name.c_str(), modeText);
}

bool IsTerminal(std::FILE* stream) noexcept {
  return ::isatty(::fileno(stream)) != 0;
}

std::size_t StreamBufferSize(std::FILE* stream) noexcept {
  struct stat status {};
  if (::fstat(::fileno(stream), &status) == 0 && status.st_blksize > 0) {
    return std::size_t(status.st_blksize);
  }
  return BUFSIZ;
}

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  return out.Assign(name.c_str());
}

}  // namespace tablelog::detail
