/*
 * Runs a callback on a file whose mode denies reading, directly for an ordinary user and in a
 * forked child for root. The callback's result is returned; -1 means that setup failed or the
 * child did not exit normally.
 */
#include "support/write_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Exit statuses of a child that could not become a user without rights.
constexpr int kCannotDropRoot = 10;
constexpr int kStillReadable = 11;

}  // namespace

int WithWriteOnlyFile(const std::string& path,
                      int (*body)(const std::string&)) {
  if (::chmod(path.c_str(), 0222) != 0) return -1;
  int status = 0;
  if (::geteuid() != 0) {
    status = body(path);
  } else {
    const pid_t child = ::fork();
    if (child == -1) return -1;
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // The group changes first, because setgid needs the rights that setuid gives up.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        _exit(kCannotDropRoot);
      }
      if (::open(path.c_str(), O_RDONLY) >= 0) _exit(kStillReadable);
      // An exit status keeps only the low eight bits, so 256 would arrive as 0.
      _exit(body(path));
    }
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      return -1;
    }
    status = WEXITSTATUS(status);
  }
  if (::chmod(path.c_str(), 0644) != 0) return -1;
  return status;
}

}  // namespace testsupport
