/*
 * The hand-over of the critical section from its owner to the thread that
 * shares it (src/detail/threads/critical_section.h and
 * src/detail/platform/critical_section_posix.cpp), as x86 orders memory:
 * a thread's plain stores wait in a buffer of its own and reach memory
 * later, in order, while its later loads go on. A system call or an atomic
 * read-modify-write empties the caller's buffer; membarrier empties the
 * owner's too, at one moment of the call. The owner enters and leaves
 * ENTRIES times; the second thread arrives at any point of that.
 *
 * Spin checks every interleaving: the two never hold the section at once
 * (the assertion), and neither is left waiting or asleep for good (an
 * invalid end state). No test of the code itself can show the first where
 * the barrier is missing, since that needs the processors to reorder.
 * tests/CMakeLists.txt runs it: spin -run critical_section.pml
 */

#define ENTRIES 3

bit shared;        /* the shared mark */
bit holds;         /* the owner's hold mark, a futex word */
bit word;          /* the platform's lock */
bit sharerSleeps;  /* on the owner's mark */
byte inside;       /* threads that hold the section */

chan ownerStores = [4] of { bit };   /* of holds */
chan sharerStores = [1] of { bit };  /* of shared */

/* The processors write buffered stores to memory when they will. */
active proctype OwnersBuffer() {
  bit v;
end:
  do
  :: atomic { ownerStores?v -> holds = v }
  od
}

active proctype SharersBuffer() {
  bit v;
end:
  do
  :: atomic { sharerStores?v -> shared = v }
  od
}

inline drain(stores, variable) {
  atomic {
    do
    :: stores?v -> variable = v
    :: empty(stores) -> break
    od
  }
}

inline holdTheSection() {
  atomic { inside++; assert(inside == 1) };
  inside--
}

/* The owner's leaving, also when it takes its mark back: FUTEX_WAKE, a
   system call, where the section is shared. */
inline leaveAsOwner() {
  ownerStores!0;
  if
  :: shared == 1 -> drain(ownerStores, holds); sharerSleeps = 0
  :: else
  fi
}

/* Taking and giving the word are atomic read-modify-writes. */
inline holdByTheWord(stores, variable) {
  drain(stores, variable);
  atomic { word == 0 -> word = 1 };
  holdTheSection();
  drain(stores, variable);
  word = 0
}

active proctype Owner() {
  bit v;
  byte i;
  for (i : 1 .. ENTRIES) {
    if
    :: shared == 0 ->
      ownerStores!1;
      if
      :: shared == 0 ->
        holdTheSection();
        leaveAsOwner()
      :: else ->
        leaveAsOwner();
        holdByTheWord(ownerStores, holds)
      fi
    :: else ->
      holdByTheWord(ownerStores, holds)
    fi
  }
}

active proctype Sharer() {
  bit v;
  atomic { word == 0 -> word = 1 };
  sharerStores!1;
  /* membarrier */
  drain(sharerStores, shared);
  drain(ownerStores, holds);
  /* Spins, or sleeps while the mark holds: FUTEX_WAIT compares and sleeps
     in one step. */
  do
  :: holds == 0 -> break
  :: holds == 1 ->
    drain(sharerStores, shared);
    atomic {
      if
      :: holds == 1 -> sharerSleeps = 1
      :: else
      fi
    };
    sharerSleeps == 0
  od;
  holdTheSection();
  drain(sharerStores, shared);
  word = 0
}
