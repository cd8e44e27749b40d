// Benchmarks of the row path against a hand-written fprintf, spdlog and the
// floor of one fwrite a row. Prints the usual report, then the ratios and
// the targets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "benchmarks.h"
#include "rate_table.h"
#include "same_bytes.h"
#include "scratch_directory.h"

int main(int argc, char** argv) {
  // glibc's stdio skips its stream locks while a process has never had a
  // second thread, so every case would be measured differently before and
  // after the first case with threads. A log worth making thread-safe lives
  // in a process with threads: start one now so that every case runs in the
  // same conditions, whatever order a filter or option gives them.
  std::thread([] {}).join();

  bench::ScratchDirectory scratch;
  if (!bench::WritersWriteSameBytes(scratch.Path(), std::cerr)) return 1;
  const std::string tmpfsParent = bench::TmpfsParent();
  std::optional<bench::ScratchDirectory> tmpfs;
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
