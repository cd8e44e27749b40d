#ifndef TABLELOG_TESTS_SUPPORT_SMALL_FILE_SYSTEM_H_
#define TABLELOG_TESTS_SUPPORT_SMALL_FILE_SYSTEM_H_

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

// A tmpfs of a few pages, mounted for the test's lifetime, that fills up
// as a disk does. Mounting needs root: Error says why it failed otherwise.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::filesystem::path& at) : path(at) {
    mounted = ::mount("tablelog", path.c_str(), "tmpfs", 0, "size=16k") == 0;
    if (!mounted) error = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted) ::umount(path.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted; }
  const std::string& Error() const { return error; }

 private:
  std::filesystem::path path;
  bool mounted = false;
  std::string error;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_SMALL_FILE_SYSTEM_H_
