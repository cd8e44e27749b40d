#ifndef TABLELOG_DETAIL_THREADS_FORK_SAFE_CONDITION_H_
#define TABLELOG_DETAIL_THREADS_FORK_SAFE_CONDITION_H_

#include <condition_variable>
#include <new>

namespace tablelog::detail {

// A condition variable that a forked child can leave undestroyed. A thread of
// the parent may have been waiting on it when the child was forked: the
// child's copy then counts a waiter that the child does not have, and
// destroying it waits for that waiter to wake, for ever.
class ForkSafeCondition {
 public:
  ForkSafeCondition() noexcept { new (storage_) std::condition_variable; }
  ~ForkSafeCondition() {
    if (!leftToParent_) Get().~condition_variable();
  }
  ForkSafeCondition(const ForkSafeCondition&) = delete;
  ForkSafeCondition& operator=(const ForkSafeCondition&) = delete;

  std::condition_variable& Get() noexcept {
    return *std::launder(reinterpret_cast<std::condition_variable*>(storage_));
  }
  // In a forked child: the destructor leaves the variable as it is.
  void LeaveToParent() noexcept { leftToParent_ = true; }

 private:
  alignas(std::condition_variable) unsigned char storage_[sizeof(
      std::condition_variable)];
  bool leftToParent_ = false;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_FORK_SAFE_CONDITION_H_
