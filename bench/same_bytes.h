#ifndef TABLELOG_BENCH_SAME_BYTES_H_
#define TABLELOG_BENCH_SAME_BYTES_H_

#include <ostream>
#include <string>

namespace bench {

// Writes a few rows of every shape with every writer into files in
// `scratchDir` and checks that the baselines wrote exactly the rows the log
// wrote, and that the demonstration wrote its document. A comparison of
// speeds means nothing otherwise. Reports each mismatch on `out`.
bool WritersWriteSameBytes(const std::string& scratchDir, std::ostream& out);

}  // namespace bench

#endif  // TABLELOG_BENCH_SAME_BYTES_H_
