#include <pthread.h>
#include <unistd.h>

#include "detail/platform/process.h"

namespace tablelog::detail {

std::atomic<std::uint32_t> forksSeen{0};

namespace {

// Runs in the child of every fork, on the thread that forked.
void CountThisFork() noexcept {
  forksSeen.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

std::uint64_t CurrentProcess() noexcept { return std::uint64_t(::getpid()); }

bool CountForks() noexcept {
  // Registered once; the C library forgets the handler of a library that
  // is unloaded.
  static const bool counting =
      ::pthread_atfork(nullptr, nullptr, CountThisFork) == 0;
  return counting;
}

}  // namespace tablelog::detail
