#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "detail/threads/critical_section.h"

namespace tablelog::detail {

namespace {

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// A lock word that a waiter spins on, and then sleeps on in the kernel
// (a futex) until the holder wakes it. Rows hold the lock for tens of
// nanoseconds and a full block's write for a few microseconds, so the spin
// lasts longer than that write: a waiter sleeps only for a holder that was
// preempted or is slower than any row, and wakes as soon as it gives the
// lock up, not after a condition variable's round of its own mutex.
class SleepingWord {
 public:
  void Take() noexcept {
    int expected = kFree;
    if (word_.compare_exchange_strong(expected, kHeld,
                                      std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
      return;
    }
    if (Spin()) return;
    // Marked as having sleepers before each sleep, so that the holder's
    // Give wakes one; a thread that then takes the lock keeps the mark,
    // since it cannot know whether others still sleep.
    while (word_.exchange(kHeldWithSleepers, std::memory_order_acquire) !=
           kFree) {
      Sleep();
    }
  }

  void Give() noexcept {
    if (word_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
      WakeOne();
    }
  }

 private:
  enum : int { kFree = 0, kHeld = 1, kHeldWithSleepers = 2 };
  static constexpr std::chrono::microseconds kSpinTime{20};

  bool Spin() noexcept {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        int expected = kFree;
        if (word_.load(std::memory_order_relaxed) == kFree &&
            word_.compare_exchange_weak(expected, kHeld,
                                        std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
          return true;
        }
        CpuRelax();
      }
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }

#if defined(__linux__)
  void Sleep() noexcept {
    syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAIT_PRIVATE,
            int(kHeldWithSleepers), nullptr, nullptr, 0);
  }
  void WakeOne() noexcept {
    syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAKE_PRIVATE, 1,
            nullptr, nullptr, 0);
  }
#else
  // Without a futex a sleeper only yields, and nothing needs waking.
  void Sleep() noexcept { sched_yield(); }
  void WakeOne() noexcept {}
#endif

  std::atomic<int> word_{kFree};
  static_assert(sizeof(std::atomic<int>) == sizeof(int));
};

// Makes every other running thread of the process pass a full memory
// barrier before it returns.
void FenceOtherThreads() noexcept {
#if defined(__linux__)
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) {
    return;
  }
  // A forked child starts unregistered; the global barrier needs no
  // registration, and takes milliseconds.
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0,
              0) != 0 ||
      syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
    syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0);
  }
#endif
}

// Whether FenceOtherThreads works in this process, asked once.
bool CanFenceOtherThreads() noexcept {
#if defined(__linux__)
  static const bool registered =
      syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0,
              0) == 0;
  return registered;
#else
  return false;
#endif
}

// Waits, with the word held, until the owner no longer holds the section.
// The owner may hold it for as long as any holder may, for a slow write:
// after a row's time this thread lets others run.
void AwaitOwnerLeaving(const std::atomic<bool>& ownerHolds) noexcept {
  for (int spins = 0; ownerHolds.load(std::memory_order_acquire); ++spins) {
    if (spins < 1000) {
      CpuRelax();
    } else {
      sched_yield();
    }
  }
}

static_assert(sizeof(SleepingWord) <= CriticalSection::kStorageSize &&
              alignof(SleepingWord) <= alignof(std::max_align_t));

SleepingWord& Word(unsigned char* storage) noexcept {
  return *std::launder(reinterpret_cast<SleepingWord*>(storage));
}

}  // namespace

CriticalSection::CriticalSection() noexcept { new (storage_) SleepingWord; }

CriticalSection::~CriticalSection() { Word(storage_).~SleepingWord(); }

#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__)))
std::uintptr_t CriticalSection::ThisThread() noexcept {
  return std::uintptr_t(pthread_self());
}
#endif

// The first thread to enter becomes the owner; any other takes the word,
// and the first of them to do so shares the section. Only loads until the
// section has no owner: a compare-and-swap that fails still takes the line
// from the thread that holds the word.
bool CriticalSection::EnterOtherwise() noexcept {
  std::uintptr_t owner = kNoOwner;
  if (!shared_.load(std::memory_order_relaxed) &&
      owner_.load(std::memory_order_relaxed) == kNoOwner &&
      CanFenceOtherThreads() &&
      owner_.compare_exchange_strong(owner, ThisThread(),
                                     std::memory_order_relaxed) &&
      EnterAsOwner()) {
    return true;
  }
  Word(storage_).Take();
  if (shared_.load(std::memory_order_relaxed)) return false;
  shared_.store(true, std::memory_order_relaxed);
  FenceOtherThreads();
  AwaitOwnerLeaving(ownerHolds_);
  return false;
}

void CriticalSection::LeaveOtherwise() noexcept { Word(storage_).Give(); }

}  // namespace tablelog::detail
