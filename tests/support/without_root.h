#ifndef TABLELOG_TESTS_SUPPORT_WITHOUT_ROOT_H_
#define TABLELOG_TESTS_SUPPORT_WITHOUT_ROOT_H_

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The exit status of a child that could not give up root.
constexpr int kCannotDropRoot = 250;

// Runs `body` in a child process for which file permissions hold, and
// returns what it returned (0 to 255) as the child's exit status, or -1
// when the child could not be run or did not exit. Root passes every
// permission check, so as root the child first becomes nobody, without
// root's groups; kCannotDropRoot when it cannot.
template <typename Body>
int WithoutRoot(Body body) {
  const pid_t child = ::fork();
  if (child == -1) return -1;
  if (child == 0) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0) {
        _exit(kCannotDropRoot);
      }
    }
    _exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_WITHOUT_ROOT_H_
