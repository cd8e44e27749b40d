#ifndef TABLELOG_BENCH_TARGETS_H_
#define TABLELOG_BENCH_TARGETS_H_

#include <ostream>

#include "rate_table.h"

namespace bench {

// Prints each performance target of the row path with the figure this run
// measured for it. Nothing is asserted: the machines are shared and noisy,
// so a figure is for a person to read, not for a build to fail on.
void PrintTargets(const RateTable& table, std::ostream& out);

}  // namespace bench

#endif  // TABLELOG_BENCH_TARGETS_H_
