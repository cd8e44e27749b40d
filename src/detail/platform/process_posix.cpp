/*
 * Asks getpid afresh on each call, so a forked child differs.
 */
#include <unistd.h>

#include "detail/platform/process.h"

namespace tablelog::detail {

std::uint64_t CurrentProcess() noexcept { return std::uint64_t(::getpid()); }

}  // namespace tablelog::detail
