/*
 * Implements the lock with a Windows critical section, which its owning thread may enter again,
 * with one Leave per Enter.
 */
#include "tablelog/detail/critical_section.h"

namespace tablelog::detail {

CriticalSection::CriticalSection() noexcept {
  InitializeCriticalSection(&section);
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(&section); }

void CriticalSection::Enter() noexcept { EnterCriticalSection(&section); }

void CriticalSection::Leave() noexcept { LeaveCriticalSection(&section); }

}  // namespace tablelog::detail
