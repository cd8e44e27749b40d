#ifndef TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_
#define TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_

#include <cstddef>

namespace tablelog::detail {

// Mutual exclusion between threads: the operating system's critical section
// on Windows, a lock of our own over POSIX threads elsewhere. Created ready to
// use and deleted with the object; it cannot be copied or moved, since the
// operating system keeps its address. The build picks the platform's source
// file; this header names no platform type, so no platform header reaches its
// users.
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Returns once the calling thread holds the section.
  void Enter() noexcept;
  void Leave() noexcept;

  // Room for the platform's own lock object, which each platform's source
  // file checks at compile time.
  static constexpr std::size_t kStorageSize = 128;

 private:
  alignas(std::max_align_t) unsigned char storage_[kStorageSize];
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_
