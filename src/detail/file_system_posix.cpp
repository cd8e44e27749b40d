/*
 * Answers file questions through POSIX stat and stdio, where a path's native form is already a
 * narrow string and passes through unconverted.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "detail/file_system.h"

namespace tablelog::detail {

namespace {

// An empty file, a directory or a pipe counts as holding nothing.
bool IsRegularWithBytes(const struct stat& status) noexcept {
  return S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace

bool HoldsBytes(const char* name) noexcept {
  struct stat status {};
  return ::stat(name, &status) == 0 && IsRegularWithBytes(status);
}

bool HoldsBytes(std::FILE* stream) noexcept {
  const int descriptor = ::fileno(stream);
  struct stat status {};
  // The descriptor is tested first, so fstat never gets the -1 of a stream without one.
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         IsRegularWithBytes(status);
}

bool HoldsBytes(const std::filesystem::path& name) noexcept {
  return HoldsBytes(name.c_str());
}

std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept {
  return std::fopen(name.c_str(), modeText);
}

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  return out.Assign(name.c_str());
}

}  // namespace tablelog::detail
