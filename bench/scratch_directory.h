#ifndef TABLELOG_BENCH_SCRATCH_DIRECTORY_H_
#define TABLELOG_BENCH_SCRATCH_DIRECTORY_H_

#include <sys/vfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A fresh directory in `parent` for the files that must be real, removed at
// the end.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::filesystem::path& parent =
                                std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "tablelog_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path; }

 private:
  std::string path;
};

// A directory on a tmpfs, where a write is a real write of a real file
// system without a disk behind it; empty when none is found.
inline std::string TmpfsParent() {
  constexpr long kTmpfsMagic = 0x01021994;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  for (const char* candidate : {"/dev/shm", runtime, "/run/shm", "/tmp"}) {
    struct statfs status {};
    if (candidate != nullptr && ::statfs(candidate, &status) == 0 &&
        long(status.f_type) == kTmpfsMagic) {
      return candidate;
    }
  }
  return "";
}

}  // namespace bench

#endif  // TABLELOG_BENCH_SCRATCH_DIRECTORY_H_
