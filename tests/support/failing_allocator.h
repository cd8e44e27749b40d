#ifndef TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
#define TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_

namespace testsupport {

// While it lives, makes the allocation number `failAt` (counted from 0) that
// the current thread requests from operator new fail, as the real allocator
// does when memory runs out. Allocations of other threads are not touched.
class AllocationFailure {
 public:
  explicit AllocationFailure(long failAt);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Allocations requested so far in this scope, the failed one included.
  long Requested() const;
  bool Triggered() const;
};

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
