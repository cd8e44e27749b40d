// Replaces the global allocation functions of the test program so that tests
// can make one chosen allocation fail for real.
#include "failing_allocator.h"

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

thread_local Injection injection;

bool ShouldFail() noexcept {
  if (!injection.armed) return false;
  const bool fail = injection.requested++ == injection.failAt;
  injection.triggered = injection.triggered || fail;
  return fail;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

AllocationFailure::AllocationFailure(long failAt) {
  injection = Injection{true, failAt, 0, false};
}

AllocationFailure::~AllocationFailure() { injection.armed = false; }

long AllocationFailure::Requested() const { return injection.requested; }

bool AllocationFailure::Triggered() const { return injection.triggered; }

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
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
