#include "detail/threads/critical_section_lock.h"

namespace tablelog::detail {

int CriticalSectionLock::Destroy() {
  Unlock();
  section.reset();
  return 1;
}

int CriticalSectionLock::Lock() {
  if (!section) return 0;
  section->Enter();
  return 1;
}

int CriticalSectionLock::Unlock() {
  if (!section) return 0;
  section->Leave();
  return 1;
}

}  // namespace tablelog::detail
