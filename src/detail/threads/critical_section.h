#ifndef TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_
#define TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tablelog::detail {

// The steps of the owner's entering between which a second thread may
// arrive. A test build that defines TABLELOG_CRITICAL_SECTION_SEAMS defines
// AtOwnerStep itself, to stop the owner there; in any other build it is
// empty and costs nothing.
enum class OwnerStep { Looked, Marked };
#if defined(TABLELOG_CRITICAL_SECTION_SEAMS)
void AtOwnerStep(OwnerStep step) noexcept;
#else
inline void AtOwnerStep(OwnerStep) noexcept {}
#endif

// Mutual exclusion between threads. Created ready to use and deleted with
// the object; it cannot be copied or moved, since the operating system keeps
// its address. The build picks the platform's source file; this header names
// no platform type, so no platform header reaches its users.
//
// Every call of a thread-safe log takes the section, four times for a row of
// three column texts, and a lock word costs two atomic read-modify-writes a
// round trip, together more than the row itself. Most thread-safe logs are
// written by one thread for long stretches, so the section may belong to the
// first thread that enters it, which then enters and leaves with plain
// stores and loads, inline here; a second thread ends that once, for good,
// and from then on every thread takes the platform's lock. Where the
// platform cannot end an owner's use safely (it needs every other thread to
// pass a memory barrier), no thread ever owns the section.
//
// The owner marks itself as holding, then checks that the section is not
// yet shared; the second thread marks it shared, makes the owner's processor
// pass a memory barrier and waits until the owner no longer holds. One of the
// two must see the other's mark: the barrier comes after the owner's mark,
// and then the second thread sees it, or before the owner's check, and then
// the owner sees the second thread's. The second thread holds the platform's
// lock meanwhile, so that every other thread waits for the owner too.
//
// The section is also what tells its users that threads share it: it is
// shared from the moment a second thread enters, for good. Where no thread
// owns it, the first thread to enter is noted all the same, under the
// platform's lock, so that the second still marks it shared.
//
// The second thread sleeps on the owner's mark (a futex word) after a short
// spin, so that an owner of a lower priority gets the processor to leave. The
// owner, having taken its mark back, looks at the shared mark once more and
// wakes the second thread if the section is shared: the same barrier orders
// that store before that load, so either the second thread sees the mark
// gone or the owner sees the section shared.
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Returns once the calling thread holds the section: true where it holds
  // it as the section's owner, which a caller that keeps it may tell Leave.
  bool Enter() noexcept {
    const bool asOwner =
        (owner_.load(std::memory_order_relaxed) == ThisThread() &&
         EnterAsOwner()) ||
        EnterOtherwise();
    NoteHolder(ThisThread());
    return asOwner;
  }

  void Leave() noexcept {
    // Only the owner marks itself as holding, so its mark tells it how it
    // holds the section; another thread holds the platform's lock.
    Leave(ownerHolds_.load(std::memory_order_relaxed) == kHolding &&
          owner_.load(std::memory_order_relaxed) == ThisThread());
  }
  // The same, told what Enter returned.
  void Leave(bool asOwner) noexcept {
    NoteHolder(kNoOwner);
    if (asOwner) {
      LeaveAsOwner();
    } else {
      LeaveOtherwise();
    }
  }

  // Whether a second thread has entered the section: once one has, for
  // good. A load of a line that neither the owner nor any holder writes
  // once the section is shared.
  bool Shared() const noexcept {
    return shared_.load(std::memory_order_relaxed);
  }

#if defined(TABLELOG_ASSERTIONS) && TABLELOG_ASSERTIONS
  // Whether the calling thread holds the section, for the checks of the
  // builds that test the library: only those keep the holder.
  bool HeldByThisThread() const noexcept {
    return holder_.load(std::memory_order_relaxed) == ThisThread();
  }
#endif

  // Room for the platform's own lock object, which each platform's source
  // file checks at compile time.
  static constexpr std::size_t kStorageSize = 128;

 private:
  static constexpr std::uintptr_t kNoOwner = 0;
  // The owner's mark; an int, which a futex needs.
  enum : int { kNotHolding = 0, kHolding = 1 };

  // What tells threads apart, never kNoOwner: the thread pointer where the
  // compiler reads it in one instruction, else the platform's file says.
#if defined(__GNUC__) && !defined(_WIN32) && \
    (defined(__x86_64__) || defined(__aarch64__))
  static std::uintptr_t ThisThread() noexcept {
    return std::uintptr_t(__builtin_thread_pointer());
  }
#else
  static std::uintptr_t ThisThread() noexcept;
#endif

  // Marks the owner as holding; false, with the mark taken back, where the
  // section has been shared meanwhile.
  bool EnterAsOwner() noexcept {
    if (shared_.load(std::memory_order_relaxed)) return false;
    AtOwnerStep(OwnerStep::Looked);
    ownerHolds_.store(kHolding, std::memory_order_relaxed);
    // Only the compiler must be kept from reordering the mark, the check
    // and what the holder does next: the second thread's barrier orders
    // the processor.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    AtOwnerStep(OwnerStep::Marked);
    if (!shared_.load(std::memory_order_relaxed)) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      return true;
    }
    LeaveAsOwner();
    return false;
  }

  void LeaveAsOwner() noexcept {
    ownerHolds_.store(kNotHolding, std::memory_order_release);
    // The mark taken back, then the look: the compiler keeps their order,
    // the second thread's barrier the processor's, as above.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (shared_.load(std::memory_order_relaxed)) WakeSharer();
  }

  // The platform's part: becoming the owner (and then true, holding the
  // section as its owner), taking the platform's lock and sharing the
  // section, and giving the platform's lock back; and waking the thread
  // that shares the section, which may sleep until the owner leaves.
  [[gnu::cold]] bool EnterOtherwise() noexcept;
  // For a thread that holds the platform's lock of a section that no thread
  // owns: notes it as the first to enter, or shares the section if another
  // thread was.
  void NoteEntererWithoutOwner() noexcept {
    const std::uintptr_t thread = ThisThread();
    if (firstWithoutOwner_ == kNoOwner) {
      firstWithoutOwner_ = thread;
    } else if (firstWithoutOwner_ != thread) {
      shared_.store(true, std::memory_order_relaxed);
    }
  }
  [[gnu::cold]] void LeaveOtherwise() noexcept;
  [[gnu::cold]] void WakeSharer() noexcept;

#if defined(TABLELOG_ASSERTIONS) && TABLELOG_ASSERTIONS
  void NoteHolder(std::uintptr_t thread) noexcept {
    holder_.store(thread, std::memory_order_relaxed);
  }
  std::atomic<std::uintptr_t> holder_{kNoOwner};
#else
  static void NoteHolder(std::uintptr_t) noexcept {}
#endif

  std::atomic<std::uintptr_t> owner_{kNoOwner};
  std::atomic<bool> shared_{false};
  std::atomic<int> ownerHolds_{kNotHolding};
  std::uintptr_t firstWithoutOwner_ = kNoOwner;  // under the platform's lock
  // The platform's lock, which every holder writes once the section is
  // shared, a line apart from the marks above, which every row of a log
  // reads. Padded rather than aligned: a lock is allocated by the plain
  // operator new, as everything the library allocates.
  static constexpr std::size_t kCacheLine = 64;
  [[maybe_unused]] unsigned char apart_[kCacheLine] = {};
  alignas(std::max_align_t) unsigned char storage_[kStorageSize];
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_THREADS_CRITICAL_SECTION_H_
