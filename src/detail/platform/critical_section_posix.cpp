#include <pthread.h>

#include <atomic>
#include <new>

#include "detail/threads/critical_section.h"

namespace tablelog::detail {

namespace {

// A lock word that a thread spins on for a while before it sleeps, and a
// mutex and condition on which it sleeps. Rows hold the lock for a few
// dozen nanoseconds, far less than a thread takes to fall asleep and wake,
// so a waiter that spins gets the lock sooner and leaves the holder's core
// alone; one that still waits after the spin sleeps, so that a lock held
// long, or a machine with more threads than cores, costs no spinning.
struct SpinThenSleepLock {
  static constexpr int kSpins = 2000;
  enum : int { kFree = 0, kHeld = 1, kHeldWithSleepers = 2 };

  bool TryTake() noexcept {
    int expected = kFree;
    return word.load(std::memory_order_relaxed) == kFree &&
           word.compare_exchange_strong(expected, kHeld,
                                        std::memory_order_acquire,
                                        std::memory_order_relaxed);
  }

  void Take() noexcept {
    for (int i = 0; i < kSpins; ++i) {
      if (TryTake()) return;
    }
    // Marking the word before sleeping makes the holder wake a sleeper; the
    // mutex makes sure the wake cannot come between the mark and the wait.
    pthread_mutex_lock(&mutex);
    while (word.exchange(kHeldWithSleepers, std::memory_order_acquire) !=
           kFree) {
      pthread_cond_wait(&wake, &mutex);
    }
    pthread_mutex_unlock(&mutex);
  }

  void Give() noexcept {
    if (word.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
      pthread_mutex_lock(&mutex);
      pthread_cond_signal(&wake);
      pthread_mutex_unlock(&mutex);
    }
  }

  std::atomic<int> word{kFree};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
};

static_assert(sizeof(SpinThenSleepLock) <= CriticalSection::kStorageSize &&
              alignof(SpinThenSleepLock) <= alignof(std::max_align_t));

SpinThenSleepLock& Lock(unsigned char* storage) noexcept {
  return *std::launder(reinterpret_cast<SpinThenSleepLock*>(storage));
}

}  // namespace

CriticalSection::CriticalSection() noexcept {
  new (storage_) SpinThenSleepLock;
}

CriticalSection::~CriticalSection() {
  SpinThenSleepLock& lock = Lock(storage_);
  pthread_cond_destroy(&lock.wake);
  pthread_mutex_destroy(&lock.mutex);
  lock.~SpinThenSleepLock();
}

void CriticalSection::Enter() noexcept { Lock(storage_).Take(); }

void CriticalSection::Leave() noexcept { Lock(storage_).Give(); }

}  // namespace tablelog::detail
