#ifndef TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_
#define TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_

#include "detail/threads/critical_section.h"
#include "detail/threads/log_lock.h"

namespace tablelog::detail {

// The lock of a thread-safe log: one critical section that serialises every
// operation on the log, which a LockGuard enters and leaves directly.
class CriticalSectionLock final : public LogLock {
 public:
  // The base keeps only the section's address, which is made just after.
  CriticalSectionLock() noexcept : LogLock(section_) {}

  // Unlocks, and ends the section's use: Lock and Unlock report 0 after.
  // The section itself is deleted with the lock.
  int Destroy() override;
  int Lock() override;
  int Unlock() override;
  int LockShared() override { return Lock(); }
  int Reserved1() override { return 1; }
  int Reserved2() override { return 1; }
  int Reserved3() override { return 1; }
  int Reserved4() override { return 1; }

 private:
  CriticalSection section_;
  bool destroyed_ = false;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_
