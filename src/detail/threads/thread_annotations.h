#ifndef TABLELOG_DETAIL_THREADS_THREAD_ANNOTATIONS_H_
#define TABLELOG_DETAIL_THREADS_THREAD_ANNOTATIONS_H_

// Clang's thread-safety attributes, so that -Wthread-safety rejects a field
// touched without the lock that guards it. Other compilers do not know them;
// for those the macros are empty.
#if defined(__clang__)
#define TABLELOG_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TABLELOG_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define TABLELOG_CAPABILITY(name) TABLELOG_THREAD_ANNOTATION(capability(name))
// An object that holds a lock for its scope.
#define TABLELOG_SCOPED_CAPABILITY TABLELOG_THREAD_ANNOTATION(scoped_lockable)
// A field read or written only with `lock` held.
#define TABLELOG_GUARDED_BY(lock) TABLELOG_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read or written only with `lock` held.
#define TABLELOG_PT_GUARDED_BY(lock) \
  TABLELOG_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called only with the locks held.
#define TABLELOG_REQUIRES(...) \
  TABLELOG_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the locks, or with no argument its own object.
#define TABLELOG_ACQUIRE(...) \
  TABLELOG_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that holds the lock when it returns `result`.
#define TABLELOG_TRY_ACQUIRE(...) \
  TABLELOG_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that gives the locks up, or with no argument its own object.
#define TABLELOG_RELEASE(...) \
  TABLELOG_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function whose locking the analysis cannot follow and does not check.
#define TABLELOG_NO_THREAD_SAFETY_ANALYSIS \
  TABLELOG_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // TABLELOG_DETAIL_THREADS_THREAD_ANNOTATIONS_H_
