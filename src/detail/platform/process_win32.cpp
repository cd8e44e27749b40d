#include "detail/platform/process.h"
#include "detail/platform/windows_include.h"

namespace tablelog::detail {

// Windows has no fork: the count stays 0.
std::atomic<std::uint32_t> forksSeen{0};

std::uint64_t CurrentProcess() noexcept {
  return std::uint64_t(::GetCurrentProcessId());
}

bool CountForks() noexcept { return true; }

}  // namespace tablelog::detail
