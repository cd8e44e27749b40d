#ifndef TABLELOG_TESTS_SUPPORT_THREAD_CONTROL_H_
#define TABLELOG_TESTS_SUPPORT_THREAD_CONTROL_H_

// What a test of threads that wait for each other needs to end even where
// they wait for good, and on Linux to place them and see what they do.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Polls `done` every millisecond, sleeping in between, until it returns true
// or `limit` has passed: whether it did.
bool AwaitFor(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

// Joins `thread` once it has set `done`, within `limit`; else detaches it,
// asleep for good perhaps, and returns false. A test that may so leave a
// thread keeps what the thread uses alive: it leaks it.
bool JoinOnceDone(std::thread& thread, const std::atomic<bool>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

#ifdef __linux__
// Makes the calling thread a real-time one (SCHED_FIFO) of `priority` on
// the first processor it may run on, so that the threads of a test that
// all call it compete for that one processor; false, with the reason, where
// this process may not. Threads it then starts inherit both.
bool RunInRealTime(int priority, std::string& why);

// The calling thread's id, which Sleeps takes.
long ThisThreadId();

// Whether the thread `tid` of this process sleeps, as the kernel shows it.
bool Sleeps(long tid);
#endif

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_THREAD_CONTROL_H_
