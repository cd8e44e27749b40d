/*
 * Enters and leaves the critical section until Destroy makes both calls return 0.
 */
#include "detail/threads/critical_section_lock.h"

namespace tablelog::detail {

// Unlock must run before destroyed_ is set, or it would return without leaving the section.
int CriticalSectionLock::Destroy() {
  Unlock();
  ForgetSection();
  destroyed_ = true;
  return 1;
}

int CriticalSectionLock::Lock() {
  if (destroyed_) return 0;
  section_.Enter();
  return 1;
}

int CriticalSectionLock::Unlock() {
  if (destroyed_) return 0;
  section_.Leave();
  return 1;
}

}  // namespace tablelog::detail
