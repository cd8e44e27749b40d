#include "detail/threads/log_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "detail/threads/critical_section_lock.h"
#include "support/thread_control.h"

using tablelog::detail::CriticalSection;
using tablelog::detail::CriticalSectionLock;
using tablelog::detail::LockGuard;
using tablelog::detail::LogLock;
using tablelog::detail::NullLock;
using testsupport::JoinOnceDone;

namespace {

// Records calls and answers Lock and Unlock as told.
class RecordingLock final : public LogLock {
 public:
  explicit RecordingLock(bool excludes = true) noexcept : LogLock(excludes) {}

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

// A log that is not thread-safe has a lock that excludes no threads, which
// its guards never call; a guard of no lock at all calls nothing either.
TEST(LockGuard, CallsNoLockThatExcludesNoThreads) {
  RecordingLock lock(false);
  {
    LockGuard guard(&lock);
    guard.Release();
  }
  EXPECT_EQ(lock.locks, 0);
  EXPECT_EQ(lock.unlocks, 0);
  LockGuard none(nullptr);
  none.Release();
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

// Each thread enters a fixed number of times and yields inside, so that
// another thread runs there, on one processor too, if the lock lets it in.
TEST(CriticalSectionLock, ExcludesOtherThreads) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 1000;
  CriticalSectionLock lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEntries; ++i) {
        LockGuard guard(&lock);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kEntries);
}

// The section tells a log when threads share it: not while one thread
// enters it again and again, whether or not it owns it, and for good once a
// second thread has entered.
TEST(CriticalSection, IsSharedFromASecondThreadsEntryOn) {
  auto section = std::make_unique<CriticalSection>();
  for (int i = 0; i < 3; ++i) section->Leave(section->Enter());
  EXPECT_FALSE(section->Shared());
  std::thread([&section] { section->Leave(section->Enter()); }).join();
  EXPECT_TRUE(section->Shared());
  section->Leave(section->Enter());
  EXPECT_TRUE(section->Shared());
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
// goes on using it: the first thread starts them itself, and its yields
// inside let them arrive while it holds the lock, on one processor too.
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
  std::vector<std::thread> others;
  std::thread first([&] {
    count(1000);  // alone: the first thread owns the lock
    for (int t = 0; t < 3; ++t) others.emplace_back(count, 20000);
    count(50000);
  });
  first.join();
  for (auto& thread : others) thread.join();
  EXPECT_EQ(counter, 1000 + 50000 + 3 * 20000);
}

// A guard enters the lock's section itself, without the interface; the
// interface's Lock, and LockShared, which is the same, must still keep a
// guard of another thread out, and the slots kept for future use change
// nothing meanwhile.
TEST(CriticalSectionLock, TheInterfaceAndAGuardExcludeEachOther) {
  for (int (LogLock::*take)() : {&LogLock::Lock, &LogLock::LockShared}) {
    SCOPED_TRACE(take == &LogLock::Lock ? "Lock" : "LockShared");
    CriticalSectionLock lock;
    LogLock& any = lock;
    ASSERT_EQ((any.*take)(), 1);
    for (int (LogLock::*slot)() : {&LogLock::Reserved1, &LogLock::Reserved2,
                                   &LogLock::Reserved3, &LogLock::Reserved4}) {
      EXPECT_EQ((any.*slot)(), 1);
    }
    std::atomic<bool> guardHolds{false};
    std::thread guarded([&] {
      LockGuard hold(&lock);
      guardHolds = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(guardHolds) << "a guard entered while the interface held it";
    EXPECT_EQ(any.Unlock(), 1);
    guarded.join();
    EXPECT_TRUE(guardHolds);
  }
}

// Destroy gives the section up, and leaves nothing to lock: Lock and Unlock
// then report that they did nothing, and a thread that enters the section
// after does so at once.
TEST(CriticalSectionLock, DestroyUnlocksAndLeavesNothingToLock) {
  struct Scene {
    CriticalSectionLock lock;
    std::atomic<bool> entered{false};
  };
  auto scene = std::make_unique<Scene>();
  Scene& s = *scene;
  CriticalSection* const section = s.lock.Section();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(s.lock.Lock(), 1);
  EXPECT_EQ(s.lock.Destroy(), 1);
  EXPECT_EQ(s.lock.Lock(), 0);
  EXPECT_EQ(s.lock.Unlock(), 0);
  std::thread other([&s, section] {
    section->Leave(section->Enter());
    s.entered = true;
  });
  if (!JoinOnceDone(other, s.entered)) {
    scene.release();
    FAIL() << "the section is still held: Destroy did not unlock it";
  }
}
