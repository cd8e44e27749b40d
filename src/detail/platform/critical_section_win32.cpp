#include <new>

#include "detail/platform/windows_include.h"
#include "detail/threads/critical_section.h"

namespace tablelog::detail {

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= CriticalSection::kStorageSize &&
              alignof(CRITICAL_SECTION) <= alignof(std::max_align_t));

CRITICAL_SECTION* Section(unsigned char* storage) noexcept {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

// A log holds its lock for one short row at a time: a waiter spins a while
// before it sleeps, which costs less than sleeping and waking for each row.
constexpr DWORD kSpinCount = 2000;

CriticalSection::CriticalSection() noexcept {
  InitializeCriticalSectionAndSpinCount(new (storage_) CRITICAL_SECTION,
                                        kSpinCount);
}

CriticalSection::~CriticalSection() {
  DeleteCriticalSection(Section(storage_));
}

std::uintptr_t CriticalSection::ThisThread() noexcept {
  return GetCurrentThreadId();
}

// No thread owns the section here: every thread takes the operating
// system's critical section, and the second to enter shares it.
bool CriticalSection::EnterOtherwise() noexcept {
  EnterCriticalSection(Section(storage_));
  if (!shared_.load(std::memory_order_relaxed)) NoteEntererWithoutOwner();
  return false;
}

void CriticalSection::LeaveOtherwise() noexcept {
  LeaveCriticalSection(Section(storage_));
}

// Nor does any thread wait for an owner to leave.
void CriticalSection::WakeSharer() noexcept {}

}  // namespace tablelog::detail
