#ifndef TABLELOG_DETAIL_DEBUG_ASSERT_H_
#define TABLELOG_DETAIL_DEBUG_ASSERT_H_

// TABLELOG_ASSERT(condition) checks what the library's own code relies on:
// who holds the lock, what the gate's word shows. In the builds that test
// the library (the debug, asan and tsan presets turn TABLELOG_ASSERTIONS
// on) a condition that does not hold names itself on stderr and aborts,
// so that a broken invariant stops where it broke; elsewhere the check
// compiles to nothing and its condition is not evaluated.
#if defined(TABLELOG_ASSERTIONS) && TABLELOG_ASSERTIONS

namespace tablelog::detail {
[[noreturn]] void AssertionFailed(const char* condition, const char* file,
                                  int line) noexcept;
}  // namespace tablelog::detail

#define TABLELOG_ASSERT(condition) \
  ((condition)                     \
       ? static_cast<void>(0)      \
       : ::tablelog::detail::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define TABLELOG_ASSERT(condition) static_cast<void>(0)
#endif

#endif  // TABLELOG_DETAIL_DEBUG_ASSERT_H_
