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

// A lock that belongs to the first thread that takes it until a second
// thread wants it. Every operation of a log takes its lock, four for a row
// of three column texts, and a lock word costs two atomic read-modify-writes
// a round trip, each of which waits for the processor's stores to drain:
// together more than the row itself costs. Most thread-safe logs are
// written by one thread for long stretches, so the first thread takes and
// gives the lock with plain stores and loads, and a second thread ends that
// once, for good: from then on every thread takes the sleeping word.
//
// The owner marks itself as holding, then checks that the lock is not yet
// shared; the second thread marks the lock as shared, makes the owner's
// processor pass a memory barrier and waits until the owner no longer
// holds. One of the two must see the other's mark: the barrier comes after
// the owner's mark, and then the taker sees it, or before the owner's
// check, and then the owner sees the taker's. The taker holds the sleeping
// word meanwhile, so that every other thread waits for the owner too.
class OwnedUntilShared {
 public:
  void Take() noexcept {
    if (owner_.load(std::memory_order_relaxed) == Self() && TakeAsOwner()) {
      return;
    }
    TakeOtherwise();
  }

  void Give() noexcept {
    // Only the owner marks itself as holding, so its mark tells it how it
    // holds the lock; another thread holds the word.
    if (ownerHolds_.load(std::memory_order_relaxed) &&
        owner_.load(std::memory_order_relaxed) == Self()) {
      ownerHolds_.store(false, std::memory_order_release);
    } else {
      word_.Give();
    }
  }

 private:
  static constexpr std::uintptr_t kNoOwner = 0;

  // What tells threads apart: the thread pointer where the compiler reads
  // it in one instruction.
  static std::uintptr_t Self() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return std::uintptr_t(__builtin_thread_pointer());
#else
    return std::uintptr_t(pthread_self());
#endif
  }

  // Marks the owner as holding; false, with the mark taken back, where the
  // lock has been shared meanwhile.
  bool TakeAsOwner() noexcept {
    if (shared_.load(std::memory_order_relaxed)) return false;
    ownerHolds_.store(true, std::memory_order_relaxed);
    // Only the compiler must be kept from reordering the mark, the check
    // and what the holder does next: the taker's barrier orders the
    // processor.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!shared_.load(std::memory_order_relaxed)) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      return true;
    }
    ownerHolds_.store(false, std::memory_order_release);
    return false;
  }

  // The first thread to take the lock becomes its owner; any other takes
  // the word, and the first of them to do so shares the lock. Only loads
  // until the lock has no owner: a compare-and-swap that fails still takes
  // the line from the thread that holds the word.
  [[gnu::noinline]] void TakeOtherwise() noexcept {
    std::uintptr_t owner = kNoOwner;
    if (!shared_.load(std::memory_order_relaxed) &&
        owner_.load(std::memory_order_relaxed) == kNoOwner &&
        CanFenceOtherThreads() &&
        owner_.compare_exchange_strong(owner, Self(),
                                       std::memory_order_relaxed) &&
        TakeAsOwner()) {
      return;
    }
    word_.Take();
    if (!shared_.load(std::memory_order_relaxed)) Share();
  }

  // With the word held: ends the owner's use of the lock, and waits until
  // the owner no longer holds it.
  void Share() noexcept {
    shared_.store(true, std::memory_order_relaxed);
    FenceOtherThreads();
    // The owner may hold the lock for as long as any holder may, for a slow
    // write: after a row's time this thread lets others run.
    for (int spins = 0; ownerHolds_.load(std::memory_order_acquire); ++spins) {
      if (spins < 1000) {
        CpuRelax();
      } else {
        sched_yield();
      }
    }
  }

  std::atomic<std::uintptr_t> owner_{kNoOwner};
  std::atomic<bool> shared_{false};
  std::atomic<bool> ownerHolds_{false};
  SleepingWord word_;
};

static_assert(sizeof(OwnedUntilShared) <= CriticalSection::kStorageSize &&
              alignof(OwnedUntilShared) <= alignof(std::max_align_t));

OwnedUntilShared& Lock(unsigned char* storage) noexcept {
  return *std::launder(reinterpret_cast<OwnedUntilShared*>(storage));
}

}  // namespace

CriticalSection::CriticalSection() noexcept { new (storage_) OwnedUntilShared; }

CriticalSection::~CriticalSection() { Lock(storage_).~OwnedUntilShared(); }

void CriticalSection::Enter() noexcept { Lock(storage_).Take(); }

void CriticalSection::Leave() noexcept { Lock(storage_).Give(); }

}  // namespace tablelog::detail
