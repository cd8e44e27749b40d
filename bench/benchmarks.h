#ifndef TABLELOG_BENCH_BENCHMARKS_H_
#define TABLELOG_BENCH_BENCHMARKS_H_

#include <string>
#include <vector>

#include "row_template.h"

namespace bench {

// Every row shape the benchmarks write, with and without the log.
std::vector<RowShape> RowShapes();
// The shape that threads share and that is written ten million times.
RowShape SharedShape();

// The document the demonstration writes, byte for byte.
const std::string& DemoDocument();

// Registers every case. Files that must be real (the demonstration's
// document) go to `scratchDir`; rows go to the null device, and the
// workers' rows once more to a file in `tmpfsDir`, a directory on a tmpfs,
// unless it is empty.
void RegisterBenchmarks(const std::string& scratchDir,
                        const std::string& tmpfsDir);

}  // namespace bench

#endif  // TABLELOG_BENCH_BENCHMARKS_H_
