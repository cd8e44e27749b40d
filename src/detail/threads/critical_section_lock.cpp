#include "detail/threads/critical_section_lock.h"

namespace tablelog::detail {

int CriticalSectionLock::Destroy() {
  Unlock();
  section_.reset();
  return 1;
}

int CriticalSectionLock::Lock() {
  if (!section_) return 0;
  section_->Enter();
  return 1;
}

int CriticalSectionLock::Unlock() {
  if (!section_) return 0;
  section_->Leave();
  return 1;
}

}  // namespace tablelog::detail
