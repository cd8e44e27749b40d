/*
 * Bounds waits on other threads by polling against a steady clock, and on Linux pins the caller to
 * one processor under SCHED_FIFO and reads a thread's state from /proc.
 */
#include "support/thread_control.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#endif

namespace testsupport {

bool AwaitFor(const std::function<bool()>& done,
              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Checked only after done() has failed, so a condition already true succeeds even with a zero
    // limit.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool JoinOnceDone(std::thread& thread, const std::atomic<bool>& done,
                  std::chrono::milliseconds limit) {
  if (!AwaitFor([&done] { return done.load(); }, limit)) {
    // Destroying a std::thread that is still joinable would call std::terminate.
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

#ifdef __linux__
bool RunInRealTime(int priority, std::string& why) {
  cpu_set_t allowed;
  int error = pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed);
  if (error == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    error = pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }
  if (error == 0) {
    sched_param param{};
    param.sched_priority = priority;
    error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  // The pthread calls return their error number rather than setting errno; the first failure skips
  // the later steps.
  if (error != 0) why = std::strerror(error);
  return error == 0;
}

long ThisThreadId() { return ::syscall(SYS_gettid); }

bool Sleeps(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name may itself hold spaces or parentheses: in "7 (a) b) S 1" only the last ')'
  // precedes the state. A vanished thread leaves the line empty, giving false.
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
}
#endif

}  // namespace testsupport
