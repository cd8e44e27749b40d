#include "detail/threads/critical_section.h"

#include <gtest/gtest.h>

// How a waiter for the section waits, which only the kernel shows: Linux.
#ifdef __linux__

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/thread_control.h"

using tablelog::detail::CriticalSection;
using testsupport::AwaitFor;
using testsupport::JoinOnceDone;
using testsupport::RunInRealTime;

namespace {

// The owner, of a lower real-time priority, holds the section when a thread
// of a higher one on the same processor wants it: the waiter must sleep, so
// that the owner gets the processor and leaves, and the owner must wake it.
// A waiter that spins and yields never lets the owner run; the watchdog, of
// a higher priority still, then makes the waiter an ordinary thread, so that
// the test ends, and fails. A waiter never woken leaves the test failing.
TEST(CriticalSection, WaiterOfHigherPriorityLetsTheOwnerLeave) {
  struct Scene {
    CriticalSection section;
    std::promise<std::string> refused;
    std::atomic<pthread_t> waiterThread{};
    std::atomic<bool> waiterStarted{false};
    std::atomic<bool> waiterEntered{false};
    std::atomic<bool> ownerDone{false};
  };
  auto scene = std::make_unique<Scene>();
  Scene& s = *scene;
  std::thread owner([&s] {
    std::string why;
    if (!RunInRealTime(10, why)) {
      s.refused.set_value(why);
      s.ownerDone = true;
      return;
    }
    if (!s.section.Enter()) {
      s.section.Leave(false);
      s.refused.set_value("no thread owns the section (no membarrier)");
      s.ownerDone = true;
      return;
    }
    s.refused.set_value("");
    // The waiter starts at this thread's priority, behind it, raises its
    // own when this thread yields, and then wants the section at once.
    std::atomic<bool> arriving{false};
    std::thread waiter([&s, &arriving] {
      s.waiterThread = pthread_self();
      s.waiterStarted = true;
      std::string ignored;
      RunInRealTime(20, ignored);
      arriving = true;
      const bool asOwner = s.section.Enter();
      s.waiterEntered = true;
      s.section.Leave(asOwner);
    });
    while (!arriving) sched_yield();
    s.section.Leave(true);
    waiter.join();
    s.ownerDone = true;
  });
  const std::string why = s.refused.get_future().get();
  if (!why.empty()) {
    owner.join();
    GTEST_SKIP() << "real-time priorities or an owner not available: " << why;
  }
  std::atomic<bool> starved{false};
  std::thread watchdog([&s, &starved] {
    std::string ignored;
    RunInRealTime(30, ignored);
    if (!AwaitFor([&s] { return s.waiterEntered.load(); }) && s.waiterStarted) {
      starved = true;
      const sched_param ordinary{};
      pthread_setschedparam(s.waiterThread, SCHED_OTHER, &ordinary);
    }
  });
  watchdog.join();
  if (!JoinOnceDone(owner, s.ownerDone)) {
    scene.release();
    FAIL() << "the waiter sleeps for good: the owner's leaving did not wake it";
  }
  EXPECT_FALSE(starved) << "the waiter kept the owner from leaving";
}

long long ThreadProcessorMicroseconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return used.tv_sec * 1000000LL + used.tv_nsec / 1000;
}

// A thread that waits for the section longer than it spins sleeps in the
// kernel until the holder leaves: it uses a small part of the time it
// waits, whether it waits for the owner, which the section's first sharing
// does, or for a holder of a section already shared.
TEST(CriticalSection, AWaiterSleepsWhileTheSectionIsHeld) {
  constexpr std::chrono::milliseconds kHold{200};
  for (const bool alreadyShared : {false, true}) {
    SCOPED_TRACE(alreadyShared ? "waiting for a holder of the shared section"
                               : "waiting for the owner");
    struct Scene {
      CriticalSection section;
      std::atomic<bool> arriving{false};
      std::atomic<bool> done{false};
      long long used = 0;  // microseconds, the waiter's
      long long waited = 0;
    };
    auto scene = std::make_unique<Scene>();
    Scene& s = *scene;
    bool asOwner = s.section.Enter();
    if (alreadyShared) {
      s.section.Leave(asOwner);
      std::thread([&s] { s.section.Leave(s.section.Enter()); }).join();
      asOwner = s.section.Enter();
    }
    std::thread waiter([&s] {
      s.arriving = true;
      const auto startedAt = std::chrono::steady_clock::now();
      const long long usedBefore = ThreadProcessorMicroseconds();
      const bool waiterAsOwner = s.section.Enter();
      s.used = ThreadProcessorMicroseconds() - usedBefore;
      s.waited = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - startedAt)
                     .count();
      s.section.Leave(waiterAsOwner);
      s.done = true;
    });
    while (!s.arriving) std::this_thread::yield();
    std::this_thread::sleep_for(kHold);
    s.section.Leave(asOwner);
    if (!JoinOnceDone(waiter, s.done)) {
      scene.release();
      FAIL() << "the waiter sleeps for good: leaving did not wake it";
    }
    // A spinning waiter uses about all the time it waits, unless the
    // machine is so loaded that it runs a tenth of the time.
    EXPECT_LT(s.used, std::chrono::microseconds(kHold).count() / 10)
        << "microseconds of processor time the waiter used while it waited "
        << s.waited;
  }
}

}  // namespace

#endif  // __linux__
