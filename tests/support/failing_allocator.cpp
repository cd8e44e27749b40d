// Replaces the global allocation functions of the test program so that tests
// can make one chosen allocation fail for real, and count the blocks that
// are still allocated.
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {

namespace {

struct Injection {
  bool armed = false;
  long failAt = -1;
  long requested = 0;
  bool triggered = false;
};

// Kept per thread, so a test's count is not disturbed by other threads. The block count below is
// shared, since one thread may free what another allocated.
thread_local Injection injection;
std::atomic<long> liveBlocks{0};

bool ShouldFail() noexcept {
  if (!injection.armed) return false;
  // The number is compared before it advances: with failAt 2, requests 0 and 1 succeed, the third
  // fails and later ones succeed again. -1 never matches, as counting starts at 0.
  const bool fail = injection.requested++ == injection.failAt;
  injection.triggered = injection.triggered || fail;
  return fail;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which would look like a failure, so one byte is requested instead.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory != nullptr) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return memory;
}

void* AllocateOrThrow(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void Free(void* memory) noexcept {
  // Deleting null is allowed and matches no counted block, so it must not lower the count.
  if (memory == nullptr) return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(memory);
}

}  // namespace

AllocationFailure::AllocationFailure(long failAt) {
  // Starts from fresh counts. Use one object per thread at a time: a second would overwrite the
  // first's record, and its destructor would disarm both.
  injection = Injection{true, failAt, 0, false};
}

AllocationFailure::~AllocationFailure() { injection.armed = false; }

long AllocationFailure::Requested() const { return injection.requested; }

bool AllocationFailure::Triggered() const { return injection.triggered; }

void AllocationFailure::Pause() { injection.armed = false; }

void AllocationFailure::Resume() { injection.armed = true; }

// The number counts from the start of the scope, not from this call: after five requests, 5 fails
// the next one and 3 fails none.
void AllocationFailure::FailAt(long failAt) { injection.failAt = failAt; }

long AllocationFailure::LiveBlocks() {
  return liveBlocks.load(std::memory_order_relaxed);
}

}  // namespace testsupport

void* operator new(std::size_t size) {
  return testsupport::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return testsupport::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return testsupport::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return testsupport::Allocate(size);
}
void operator delete(void* memory) noexcept { testsupport::Free(memory); }
void operator delete[](void* memory) noexcept { testsupport::Free(memory); }
void operator delete(void* memory, std::size_t) noexcept {
  testsupport::Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  testsupport::Free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  testsupport::Free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  testsupport::Free(memory);
}
