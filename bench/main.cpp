// Benchmarks of the row path against a hand-written fprintf, spdlog and the
// floor of one fwrite a row. Prints the usual report, then the ratios and
// the targets.
#include <benchmark/benchmark.h>
#include <sys/vfs.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "benchmarks.h"
#include "rate_table.h"
#include "same_bytes.h"

namespace {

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
std::string TmpfsParent() {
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

}  // namespace

int main(int argc, char** argv) {
  // glibc's stdio skips its stream locks while a process has never had a
  // second thread, so every case would be measured differently before and
  // after the first case with threads. A log worth making thread-safe lives
  // in a process with threads: start one now so that every case runs in the
  // same conditions, whatever order a filter or option gives them.
  std::thread([] {}).join();

  ScratchDirectory scratch;
  if (!bench::WritersWriteSameBytes(scratch.Path(), std::cerr)) return 1;
  const std::string tmpfsParent = TmpfsParent();
  std::optional<ScratchDirectory> tmpfs;
  if (tmpfsParent.empty()) {
    std::cerr << "no tmpfs found: the workers_tmpfs cases are left out\n";
  } else {
    tmpfs.emplace(tmpfsParent);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterBenchmarks(scratch.Path(), tmpfs ? tmpfs->Path() : "");
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
