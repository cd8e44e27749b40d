#ifndef TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
#define TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_

namespace testsupport {

// While it lives, makes the allocation number `failAt` (counted from 0) that
// the current thread requests from operator new fail, as the real allocator
// does when memory runs out; -1 fails none and only counts. Allocations of
// other threads are not touched. Only in programs that link the replaced
// allocation functions.
class AllocationFailure {
 public:
  explicit AllocationFailure(long failAt);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Allocations requested so far in this scope, the failed one included.
  long Requested() const;
  bool Triggered() const;

  // Neither counts nor fails allocations until Resume, so that code around
  // the allocations under test may allocate freely.
  void Pause();
  void Resume();
  // Makes allocation number `failAt` of this scope fail instead; -1 for none.
  void FailAt(long failAt);

  // Blocks allocated by operator new, in any thread, and not yet deleted.
  static long LiveBlocks();
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
