#include <sys/stat.h>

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

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  return out.Assign(name.c_str());
}

}  // namespace tablelog::detail
