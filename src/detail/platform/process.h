#ifndef TABLELOG_DETAIL_PLATFORM_PROCESS_H_
#define TABLELOG_DETAIL_PLATFORM_PROCESS_H_

#include <cstdint>

namespace tablelog::detail {

// The running process, so that a log can tell the process that opened it
// from a child forked while it was open.
std::uint64_t CurrentProcess() noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_PLATFORM_PROCESS_H_
