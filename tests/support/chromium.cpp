/*
 * Runs a headless browser as a child process and returns what it printed. Find settles which
 * executable to use, and Run builds the command line, has RunProcess fork, redirect and wait, then
 * reads the captured output back. The profile and both capture files live in one temporary
 * directory made for that run, so they must be read while the directory object is still in scope.
 * Failures come back as nullopt with a message, not as exceptions of this code's own.
 */
#include "chromium.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

bool IsExecutable(const fs::path& path) {
  // X_OK also succeeds for a directory that may be searched, so directories are ruled out
  // separately.
  return access(path.c_str(), X_OK) == 0 && !fs::is_directory(path);
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::istringstream directories(path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    // Skips the empty entry in "/usr/bin::/bin", which a shell would take as the current
    // directory.
    if (directory.empty()) continue;
    const fs::path candidate = fs::path(directory) / name;
    if (IsExecutable(candidate)) return candidate.string();
  }
  return std::nullopt;
}

// Runs `arguments` with standard output and error sent to the two files;
// returns the exit status, or -1 when the program could not be started.
int RunProcess(const std::vector<std::string>& arguments,
               const std::string& output, const std::string& errors) {
  // The pointers borrow the strings of `arguments`, which stay alive until the child has been
  // waited for. The array is filled before fork, so the child has nothing to allocate.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(in, 0) < 0) {
      _exit(126);
    }
    // execv returns only when it fails. _exit then leaves without running exit handlers or
    // flushing stdio buffers copied from the parent, and the parent sees status 127; a failed
    // redirection gives 126.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal is reported as shells do it: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::optional<Chromium> Chromium::Find() {
  const char* configured = std::getenv("TABLELOG_CHROMIUM");
  // An empty variable counts as unset. A set one is used as it stands, with no PATH search, so a
  // wrong path shows up only in Run, as status 127.
  if (configured != nullptr && *configured != '\0') {
    return Chromium(configured);
  }
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (std::optional<std::string> found = FindOnPath(name)) {
      return Chromium(*found);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Chromium::Run(
    const std::string& url, const std::vector<std::string>& extraArguments,
    std::string& errors) const {
  TempDir work;  // a new, empty profile for every run
  std::vector<std::string> arguments = {
      binary,
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + work.File("profile"),
  };
  // The browser's sandbox refuses to start for root.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.insert(arguments.end(), extraArguments.begin(),
                   extraArguments.end());
  arguments.push_back(url);

  const std::string output = work.File("stdout");
  const std::string messages = work.File("stderr");
  const int status = RunProcess(arguments, output, messages);
  // Any status but 0 discards standard output, even if the browser printed something. On success
  // `errors` is left untouched.
  if (status != 0) {
    errors = binary + " exited with status " + std::to_string(status) + ":\n" +
             ReadFile(messages);
    return std::nullopt;
  }
  return ReadFile(output);
}

bool BrowserRequired() {
  const char* required = std::getenv("TABLELOG_REQUIRE_BROWSER");
  return required != nullptr && std::strcmp(required, "1") == 0;
}

}  // namespace testsupport
