#include <pthread.h>
#include <time.h>

#include <atomic>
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

// Rows hold the section for tens of nanoseconds and a full block's write for
// a few microseconds: a waiter spins longer than that write before it
// sleeps, so that it sleeps only for a holder that was preempted or is
// slower than any row.
constexpr std::chrono::microseconds kSpinTime{20};

// Spins until `done` returns true, for kSpinTime at most: whether it did.
template <typename Done>
bool SpinUntil(Done done) noexcept {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

static_assert(sizeof(std::atomic<int>) == sizeof(int));

#if defined(__linux__)
// Sleeps in the kernel while `word` holds `value` (a futex), until WakeOne;
// it may also return early, so a caller looks again.
void SleepWhile(std::atomic<int>& word, int value) noexcept {
  syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value,
          nullptr, nullptr, 0);
}
void WakeOne(std::atomic<int>& word) noexcept {
  syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1,
          nullptr, nullptr, 0);
}
#else
// Without a futex a waiter sleeps a moment and looks again. It still gives
// the processor up, also to a holder of a lower priority, which a yield
// would not; nothing needs waking.
void SleepWhile(std::atomic<int>& word, int value) noexcept {
  if (word.load(std::memory_order_relaxed) == value) {
    const timespec moment{0, 50 * 1000};
    nanosleep(&moment, nullptr);
  }
}
void WakeOne(std::atomic<int>&) noexcept {}
#endif

// A lock word that a waiter spins on, and then sleeps on until the holder
// wakes it, as soon as it gives the lock up, not after a condition
// variable's round of its own mutex.
class SleepingWord {
 public:
  void Take() noexcept {
    int expected = kFree;
    if (word_.compare_exchange_strong(expected, kHeld,
                                      std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
      return;
    }
    if (SpinUntil([this] { return TryTake(); })) return;
    // Marked as having sleepers before each sleep, so that the holder's
    // Give wakes one; a thread that then takes the lock keeps the mark,
    // since it cannot know whether others still sleep.
    while (word_.exchange(kHeldWithSleepers, std::memory_order_acquire) !=
           kFree) {
      SleepWhile(word_, kHeldWithSleepers);
    }
  }

  void Give() noexcept {
    if (word_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
      WakeOne(word_);
    }
  }

 private:
  enum : int { kFree = 0, kHeld = 1, kHeldWithSleepers = 2 };

  // Only loads while the word is held: a compare-and-swap that fails still
  // takes the line from the thread that holds it.
  bool TryTake() noexcept {
    int expected = kFree;
    return word_.load(std::memory_order_relaxed) == kFree &&
           word_.compare_exchange_weak(expected, kHeld,
                                       std::memory_order_acquire,
                                       std::memory_order_relaxed);
  }

  std::atomic<int> word_{kFree};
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
// and the first of them to do so shares the section. Where no thread can
// own it, every thread takes the word, and the second to enter shares it. Only
// loads until the section has no owner: a compare-and-swap that fails still
// takes the line from the thread that holds the word.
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
  if (!CanFenceOtherThreads()) {
    NoteEntererWithoutOwner();
    return false;
  }
  shared_.store(true, std::memory_order_relaxed);
  FenceOtherThreads();
  // The owner may hold the section for as long as any holder may, for a
  // slow write, and may need this thread's processor to leave it: after a
  // short spin this thread sleeps on the owner's mark, and the owner, now
  // that it sees the section shared, wakes it when it takes its mark back.
  const auto ownerLeft = [this] {
    return ownerHolds_.load(std::memory_order_acquire) == kNotHolding;
  };
  if (!SpinUntil(ownerLeft)) {
    while (!ownerLeft()) SleepWhile(ownerHolds_, kHolding);
  }
  return false;
}

void CriticalSection::LeaveOtherwise() noexcept { Word(storage_).Give(); }

void CriticalSection::WakeSharer() noexcept { WakeOne(ownerHolds_); }

}  // namespace tablelog::detail
