/*
 * Counts a hold only when Lock returns nonzero, so Release never unlocks what was not taken.
 */
#include "tablelog/log_lock.h"

namespace tablelog {

LockGuard::LockGuard(LogLock* logLock) noexcept : lock(logLock) {
  if (lock != nullptr && lock->Lock() != 0) ++holdCount;
}

void LockGuard::Release() noexcept {
  if (lock != nullptr && holdCount != 0 && lock->Unlock() != 0) --holdCount;
}

}  // namespace tablelog
