#ifndef TABLELOG_DETAIL_THREADS_LOG_LOCK_H_
#define TABLELOG_DETAIL_THREADS_LOG_LOCK_H_

#include "detail/threads/critical_section.h"
#include "detail/threads/thread_annotations.h"

namespace tablelog::detail {

// The lock a log holds while it is open, chosen at run time: a real lock for
// a log shared between threads, one that does nothing otherwise. Every
// operation returns nonzero when done. The log itself calls only Lock and
// Unlock, always through a LockGuard. To Clang's analysis it is a lock: a
// field TABLELOG_GUARDED_BY one is touched only while a guard holds it.
class TABLELOG_CAPABILITY("mutex") LogLock {
 public:
  // `excludes`: whether Lock keeps other threads out at all, so that a
  // guard of a lock that does nothing need not call it.
  explicit LogLock(bool excludes) noexcept : excludesThreads_(excludes) {}
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  // Freeing a lock is not one of its operations: it releases whatever the
  // lock holds without unlocking first.
  virtual ~LogLock() = default;

  // Unlocks, then tears the lock down; only for the thread that holds it.
  virtual int Destroy() TABLELOG_RELEASE() = 0;
  virtual int Lock() TABLELOG_TRY_ACQUIRE(1) = 0;
  virtual int Unlock() TABLELOG_RELEASE() = 0;
  // Takes the lock for reading. Neither lock has a shared mode, so this is
  // the same as Lock; give it up with Unlock.
  virtual int LockShared() TABLELOG_TRY_ACQUIRE(1) = 0;
  // Slots kept for future use so that implementations stay compatible; they
  // do nothing.
  virtual int Reserved1() = 0;
  virtual int Reserved2() = 0;
  virtual int Reserved3() = 0;
  virtual int Reserved4() = 0;

  bool ExcludesThreads() const noexcept { return excludesThreads_; }

  // The critical section that Lock enters and Unlock leaves, where they do
  // no more than that; else null. A guard enters and leaves it itself,
  // inline: the calls through the interface to the section cost more than
  // an uncontended section does.
  CriticalSection* Section() const noexcept { return section_; }

#if defined(TABLELOG_ASSERTIONS) && TABLELOG_ASSERTIONS
  // Whether the calling thread may touch what the lock guards: it holds
  // the section, or the lock keeps no thread out.
  bool HeldByCaller() const noexcept {
    return section_ == nullptr || section_->HeldByThisThread();
  }
#endif

 protected:
  // A lock whose Lock and Unlock only enter and leave `section`.
  explicit LogLock(CriticalSection& section) noexcept
      : excludesThreads_(true), section_(&section) {}
  // For Destroy, after which Lock and Unlock no longer reach the section.
  void ForgetSection() noexcept { section_ = nullptr; }

 private:
  const bool excludesThreads_;
  CriticalSection* section_ = nullptr;
};

// The lock of a log opened without thread safety: every call does nothing.
class NullLock final : public LogLock {
 public:
  NullLock() noexcept : LogLock(false) {}
  int Destroy() override { return 1; }
  int Lock() override { return 1; }
  int Unlock() override { return 1; }
  int LockShared() override { return 1; }
  int Reserved1() override { return 1; }
  int Reserved2() override { return 1; }
  int Reserved3() override { return 1; }
  int Reserved4() override { return 1; }
};

// Holds a LogLock for a scope. A null lock is allowed and means no locking,
// as does one that excludes no threads, which is then not called at all;
// the analysis counts either as held all the same, as it should for a log
// that nothing else may call meanwhile. A lock with a Section is held by
// entering that section directly, any other through Lock and Unlock.
// Release may be called early, before a last step that must run unlocked;
// the destructor then does nothing more.
class TABLELOG_SCOPED_CAPABILITY LockGuard {
 public:
  // Defined here, not out of line: every row of a log passes through a
  // guard, and a thread-safe log should cost little more than a lock.
  explicit LockGuard(LogLock* logLock) noexcept TABLELOG_ACQUIRE(logLock)
      : lock_(logLock != nullptr && logLock->ExcludesThreads() ? logLock
                                                               : nullptr) {
    if (lock_ == nullptr) return;
    section_ = lock_->Section();
    if (section_ != nullptr) {
      held_ = section_->Enter() ? Held::AsOwner : Held::InSection;
    } else if (lock_->Lock() != 0) {
      held_ = Held::ByLock;
    }
  }
  ~LockGuard() TABLELOG_RELEASE() { Release(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

  void Release() noexcept TABLELOG_RELEASE() {
    if (held_ == Held::No) return;
    const Held held = held_;
    held_ = Held::No;
    if (held == Held::AsOwner) {
      section_->Leave(true);
    } else if (held == Held::InSection) {
      section_->Leave(false);
    } else if (lock_->Unlock() == 0) {
      held_ = Held::ByLock;  // still held: the destructor tries again
    }
  }

 private:
  // How the guard holds its lock, if at all: the section's owner leaves it
  // without finding out again that it owns it.
  enum class Held : unsigned char { No, AsOwner, InSection, ByLock };

  LogLock* const lock_;
  // The section entered, which a lock keeps while a guard holds it.
  CriticalSection* section_ = nullptr;
  Held held_ = Held::No;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_LOG_LOCK_H_
