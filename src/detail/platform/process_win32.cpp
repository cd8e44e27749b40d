/*
 * Widens the unsigned 32-bit Windows process id to 64 bits, value unchanged.
 */
#include "detail/platform/process.h"
#include "detail/platform/windows_include.h"

namespace tablelog::detail {

std::uint64_t CurrentProcess() noexcept {
  return std::uint64_t(::GetCurrentProcessId());
}

}  // namespace tablelog::detail
