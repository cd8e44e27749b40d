/*
 * Prints the failed condition and its place, then aborts, which keeps the header's [[noreturn]]
 * promise; without TABLELOG_ASSERTIONS nothing is compiled.
 */
#include "detail/debug_assert.h"

#if defined(TABLELOG_ASSERTIONS) && TABLELOG_ASSERTIONS

#include <cstdio>
#include <cstdlib>

namespace tablelog::detail {

void AssertionFailed(const char* condition, const char* file,
                     int line) noexcept {
  std::fprintf(stderr, "%s:%d: tablelog assertion failed: %s\n", file, line,
               condition);
  std::abort();
}

}  // namespace tablelog::detail

#endif
