#ifndef TABLELOG_TESTS_SUPPORT_SYSTEM_CALLS_H_
#define TABLELOG_TESTS_SUPPORT_SYSTEM_CALLS_H_

#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace testsupport {

// What a traced child did.
struct TracedRun {
  bool traced = false;   // false: it could not be run and traced
  long calls = 0;        // its system calls, as far as it got
  bool stopped = false;  // killed for making more than the limit
  int exitStatus = -1;   // body()'s result, where it ran to its end
};

// Runs `body` in a child process that this one traces, counting the system
// calls the child makes, each once, on its way into the kernel; a child
// that makes more than `limit` is killed. Linux's ptrace: the work a call
// does to the file system shows in the calls it makes, whatever the time
// they take.
template <typename Body>
TracedRun CountSystemCalls(Body body, long limit) {
  TracedRun run;
  const pid_t child = ::fork();
  if (child == -1) return run;
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(255);
    ::raise(SIGSTOP);  // until the tracer is ready
    _exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return run;
  }
  run.traced = true;
  bool entering = true;
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0 ||
        ::waitpid(child, &status, 0) != child) {
      run.traced = false;
      break;
    }
    signal = 0;
    if (WIFEXITED(status)) {
      run.exitStatus = WEXITSTATUS(status);
      return run;
    }
    if (WIFSIGNALED(status)) return run;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);  // the child's own, passed on
      continue;
    }
    if (entering && ++run.calls > limit) {
      run.stopped = true;
      break;
    }
    entering = !entering;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return run;
}

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_SYSTEM_CALLS_H_
