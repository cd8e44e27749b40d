#ifndef TABLELOG_DETAIL_PLATFORM_PROCESS_H_
#define TABLELOG_DETAIL_PLATFORM_PROCESS_H_

#include <atomic>
#include <cstdint>

namespace tablelog::detail {

// The running process, so that a log can tell the process that opened it
// from a child forked while it was open.
std::uint64_t CurrentProcess() noexcept;

// The forks that led to this process since the first log was opened in
// its lineage: a child starts with its parent's count and one more. Every
// call of a log compares it with the count its Open saw, so it is one load
// of a line no thread writes, where asking for the process would be a
// system call.
extern std::atomic<std::uint32_t> forksSeen;
inline std::uint32_t ForksSeen() noexcept {
  return forksSeen.load(std::memory_order_relaxed);
}
// Starts counting the forks, once for the process; Open calls it before it
// reads the count. False where the forks cannot be counted (for want of
// memory); where the platform cannot fork, there is nothing to count and it
// is true. The count never reaches UINT32_MAX: no chain of forks is that
// long.
bool CountForks() noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_PLATFORM_PROCESS_H_
