// A second thread that arrives while the section's owner is between two
// steps of its entering, the window of a few instructions that decides
// which of them holds the section. This program compiles the section with
// TABLELOG_CRITICAL_SECTION_SEAMS and defines AtOwnerStep, which stops the
// owner at the step a test names until the second thread has arrived.
//
// What the window relies on besides, the memory barrier that keeps the
// processors from reordering the owner's mark and its look, no stop shows:
// critical_section.pml models it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

#include "detail/threads/critical_section.h"
#include "support/thread_control.h"

using tablelog::detail::CriticalSection;
using tablelog::detail::OwnerStep;
using testsupport::AwaitFor;
using testsupport::Sleeps;
using testsupport::ThisThreadId;

namespace {

// Where the next entering of an owner stops, once; kNowhere else.
constexpr int kNowhere = -1;
std::atomic<int> stopAt{kNowhere};
std::atomic<bool> ownerStopped{false};
std::atomic<bool> ownerGoesOn{false};

}  // namespace

namespace tablelog::detail {
void PrintTo(OwnerStep step, std::ostream* out) {
  *out << (step == OwnerStep::Looked ? "Looked" : "Marked");
}
}  // namespace tablelog::detail

void tablelog::detail::AtOwnerStep(OwnerStep step) noexcept {
  int expected = int(step);
  if (!stopAt.compare_exchange_strong(expected, kNowhere)) return;
  ownerStopped = true;
  // Runnable all the while, so that a test that sees it asleep knows it
  // has gone on.
  while (!ownerGoesOn) std::this_thread::yield();
}

namespace {

// What the two threads share. Left to leak where a test fails with them
// asleep for good, so that they never wake in freed memory.
struct Scene {
  CriticalSection section;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> noOwner{false};
  std::atomic<long> ownerTid{0};
  std::atomic<long> secondTid{0};
  std::atomic<bool> ownerEntered{false};
  std::atomic<bool> secondEntered{false};
  std::atomic<bool> secondMayLeave{false};

  void Hold(std::atomic<bool>& entered) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    entered = true;
  }
  void Release() { inside.fetch_sub(1); }
};

class OwnersWindow : public testing::TestWithParam<OwnerStep> {};

// The owner stops after a step of its entering; the second thread arrives
// and holds the section, or sleeps until the owner gives it up. The owner
// goes on and must then wait, without ever holding the section at the same
// time. Stopped after its first look at the shared mark, before its hold
// mark, the owner must look again to see the section shared; stopped after
// its mark, it is seen holding, takes the mark back and must wake the
// second thread, which sleeps on it.
TEST_P(OwnersWindow, TheSecondThreadAndTheOwnerHoldInTurn) {
  auto scene = std::make_unique<Scene>();
  Scene& s = *scene;
  stopAt = kNowhere;
  ownerStopped = false;
  ownerGoesOn = false;
  std::thread owner([&s, step = GetParam()] {
    s.ownerTid = ThisThreadId();
    const bool first = s.section.Enter();
    s.section.Leave(first);
    if (!first) {
      s.noOwner = true;
      return;
    }
    stopAt = int(step);
    const bool asOwner = s.section.Enter();
    s.Hold(s.ownerEntered);
    s.Release();
    s.section.Leave(asOwner);
  });
  ASSERT_TRUE(AwaitFor([&] { return ownerStopped || s.noOwner; }));
  if (s.noOwner) {
    owner.join();
    GTEST_SKIP() << "no thread owns the section here (no membarrier)";
  }
  std::thread second([&s] {
    s.secondTid = ThisThreadId();
    const bool asOwner = s.section.Enter();
    s.Hold(s.secondEntered);
    while (!s.secondMayLeave) std::this_thread::yield();
    s.Release();
    s.section.Leave(asOwner);
  });
  // The owner goes on once the second thread holds the section or sleeps
  // waiting for it; the second thread then gets it, and the owner waits.
  const auto inTurn = [&] {
    if (!AwaitFor([&] {
          return s.secondEntered || (s.secondTid != 0 && Sleeps(s.secondTid));
        })) {
      return false;
    }
    ownerGoesOn = true;
    return AwaitFor([&] { return s.secondEntered.load(); }) &&
           AwaitFor([&] { return s.ownerEntered || Sleeps(s.ownerTid); });
  };
  const bool tookTurns = inTurn();
  s.secondMayLeave = true;
  ownerGoesOn = true;
  if (!tookTurns || !AwaitFor([&] { return s.ownerEntered.load(); })) {
    owner.detach();
    second.detach();
    scene.release();
    FAIL() << "the two threads wait for each other for good";
  }
  owner.join();
  second.join();
  EXPECT_FALSE(s.overlapped) << "both threads held the section at once";
}

INSTANTIATE_TEST_SUITE_P(CriticalSection, OwnersWindow,
                         testing::Values(OwnerStep::Looked, OwnerStep::Marked),
                         [](const testing::TestParamInfo<OwnerStep>& info) {
                           return info.param == OwnerStep::Looked
                                      ? "AfterItsFirstLook"
                                      : "AfterItsMark";
                         });

}  // namespace
