#include "detail/threads/log_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "detail/threads/critical_section_lock.h"

using tablelog::detail::CriticalSectionLock;
using tablelog::detail::LockGuard;
using tablelog::detail::LogLock;
using tablelog::detail::NullLock;

namespace {

// Records calls and answers Lock and Unlock as told.
class RecordingLock final : public LogLock {
 public:
  RecordingLock() noexcept : LogLock(true) {}

  int lockResult = 1;
  int unlockResult = 1;
  int locks = 0;
  int unlocks = 0;

  int Destroy() override { return 1; }
  int Lock() override {
    ++locks;
    return lockResult;
  }
  int Unlock() override {
    ++unlocks;
    return unlockResult;
  }
  int LockShared() override { return 1; }
  int Reserved1() override { return 1; }
  int Reserved2() override { return 1; }
  int Reserved3() override { return 1; }
  int Reserved4() override { return 1; }
};

}  // namespace

TEST(LockGuard, UnlocksExactlyOnceHoweverOftenReleased) {
  RecordingLock lock;
  {
    LockGuard guard(&lock);
    EXPECT_EQ(lock.locks, 1);
    guard.Release();
    guard.Release();
    EXPECT_EQ(lock.unlocks, 1);
  }
  EXPECT_EQ(lock.unlocks, 1);
}

TEST(LockGuard, DoesNotUnlockALockItDidNotGet) {
  RecordingLock lock;
  lock.lockResult = 0;
  { LockGuard guard(&lock); }
  EXPECT_EQ(lock.locks, 1);
  EXPECT_EQ(lock.unlocks, 0);
}

TEST(LockGuard, RetriesAnUnlockThatFailed) {
  RecordingLock lock;
  {
    LockGuard guard(&lock);
    lock.unlockResult = 0;
    guard.Release();
    lock.unlockResult = 1;
  }
  EXPECT_EQ(lock.unlocks, 2);
}

TEST(LockGuard, NullLockPointerMeansNoLocking) {
  LockGuard guard(nullptr);
  guard.Release();
}

TEST(NullLock, EveryOperationSucceeds) {
  NullLock lock;
  LogLock& any = lock;
  for (int (LogLock::*operation)() :
       {&LogLock::Destroy, &LogLock::Lock, &LogLock::Unlock,
        &LogLock::LockShared, &LogLock::Reserved1, &LogLock::Reserved2,
        &LogLock::Reserved3, &LogLock::Reserved4}) {
    EXPECT_EQ((any.*operation)(), 1);
  }
}

TEST(CriticalSectionLock, ExcludesOtherThreads) {
  CriticalSectionLock lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        LockGuard guard(&lock);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 20000);
}

// The first thread to take a lock holds it cheaply until a second wants it:
// the second must wait for the first, even when the first held it before
// the second ever asked.
TEST(CriticalSectionLock, ASecondThreadWaitsForTheFirstToGiveItUp) {
  CriticalSectionLock lock;
  for (int round = 0; round < 3; ++round) {
    LockGuard warmUp(&lock);  // the first thread's, alone
  }
  std::atomic<bool> secondHolds{false};
  std::thread second;
  {
    LockGuard guard(&lock);
    second = std::thread([&] {
      LockGuard hold(&lock);
      secondHolds = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondHolds) << "taken while the first thread held it";
  }
  second.join();
  EXPECT_TRUE(secondHolds);
}

// Once shared, a thread that waits longer than it spins sleeps, and must be
// woken when the holder gives the lock up.
TEST(CriticalSectionLock, WakesAWaiterThatSleptWhileTheLockWasHeld) {
  CriticalSectionLock lock;
  { LockGuard first(&lock); }
  std::thread([&] { LockGuard second(&lock); }).join();  // now shared
  std::atomic<bool> waiterHolds{false};
  std::thread waiter;
  {
    LockGuard guard(&lock);
    waiter = std::thread([&] {
      LockGuard hold(&lock);
      waiterHolds = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waiterHolds);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!waiterHolds && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!waiterHolds) {
    waiter.detach();  // asleep for good: joining would never return
    FAIL() << "the sleeping waiter was never woken";
  }
  waiter.join();
}

// Threads that join a lock one thread has used alone for a while, while it
// goes on using it.
TEST(CriticalSectionLock, ExcludesThreadsThatJoinTheFirstMidway) {
  CriticalSectionLock lock;
  long counter = 0;  // only the lock protects it
  auto count = [&](int times) {
    for (int i = 0; i < times; ++i) {
      LockGuard guard(&lock);
      const long seen = counter;
      if (i % 64 == 0) std::this_thread::yield();
      counter = seen + 1;
    }
  };
  std::atomic<bool> started{false};
  std::thread first([&] {
    count(1000);
    started = true;
    count(200000);
  });
  while (!started) std::this_thread::yield();
  std::vector<std::thread> others;
  for (int t = 0; t < 3; ++t) others.emplace_back(count, 50000);
  first.join();
  for (auto& thread : others) thread.join();
  EXPECT_EQ(counter, 1000 + 200000 + 3 * 50000);
}

// A guard enters the lock's section itself, without the interface; the
// interface's Lock must still keep a guard of another thread out.
TEST(CriticalSectionLock, TheInterfaceAndAGuardExcludeEachOther) {
  CriticalSectionLock lock;
  ASSERT_EQ(lock.Lock(), 1);
  std::atomic<bool> guardHolds{false};
  std::thread guarded([&] {
    LockGuard hold(&lock);
    guardHolds = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(guardHolds) << "a guard entered while Lock held the section";
  EXPECT_EQ(lock.Unlock(), 1);
  guarded.join();
  EXPECT_TRUE(guardHolds);
}

TEST(CriticalSectionLock, OperationsOfTheInterface) {
  CriticalSectionLock lock;
  EXPECT_EQ(lock.LockShared(), 1) << "takes the section like Lock";
  EXPECT_EQ(lock.Unlock(), 1);
  EXPECT_EQ(lock.Reserved1(), 1);
  EXPECT_EQ(lock.Reserved4(), 1);
  ASSERT_EQ(lock.Lock(), 1);
  EXPECT_EQ(lock.Destroy(), 1) << "unlocks, then deletes the section";
  EXPECT_EQ(lock.Lock(), 0) << "nothing is left to lock";
  EXPECT_EQ(lock.Unlock(), 0);
}
