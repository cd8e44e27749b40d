#ifndef TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_
#define TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_

#include <optional>

#include "detail/threads/critical_section.h"
#include "detail/threads/log_lock.h"

namespace tablelog::detail {

// The lock of a thread-safe log: one critical section that serialises every
// operation on the log.
class CriticalSectionLock final : public LogLock {
 public:
  CriticalSectionLock() noexcept : LogLock(true), section_(std::in_place) {}

  // Unlocks and deletes the critical section; Lock and Unlock report 0 after.
  int Destroy() override;
  int Lock() override;
  int Unlock() override;
  int LockShared() override { return Lock(); }
  int Reserved1() override { return 1; }
  int Reserved2() override { return 1; }
  int Reserved3() override { return 1; }
  int Reserved4() override { return 1; }

 private:
  // Empty once Destroy has deleted it; otherwise deleted with the lock.
  std::optional<detail::CriticalSection> section_;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_LOCK_H_
