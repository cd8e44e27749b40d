#ifndef TABLELOG_DETAIL_CRITICAL_SECTION_H_
#define TABLELOG_DETAIL_CRITICAL_SECTION_H_

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tablelog::detail {

// Mutual exclusion between threads: the operating system's critical section
// on Windows, a POSIX thread mutex elsewhere. Created ready to use and deleted
// with the object; it cannot be copied or moved, since the operating system
// keeps its address.
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Returns once the calling thread holds the section.
  void Enter() noexcept;
  void Leave() noexcept;

 private:
#ifdef _WIN32
  CRITICAL_SECTION section;
#elif defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
  // A log holds its lock for one short row at a time, so a waiter spins a
  // little before it sleeps instead of paying two system calls for each
  // row it waits for.
  pthread_mutex_t mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
#else
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
#endif
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_CRITICAL_SECTION_H_
