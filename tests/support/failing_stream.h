#ifndef TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_
#define TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_

// Streams whose writes really fail, for HtmlLog::SetStreamOpener. The
// openers are built only where the C library has fopencookie (glibc).
#include <cstdio>

namespace testsupport {

// How many more bytes the streams it is given to accept, all together,
// before they refuse every write; -1 for no limit.
struct WriteBudget {
  long remaining = -1;
};

// A stream opener (context: a WriteBudget) that opens the named file for
// real, "ab" appending and "w+b" truncating, and returns an unbuffered
// fopencookie stream over it, so that each write of the log reaches the file
// at once. A write that exceeds the budget writes what fits and reports the
// short count; glibc's stdio then reports the failure to the log.
std::FILE* OpenBudgetedStream(const char* fileName, const char* modeText,
                              void* budget);

// A stream opener that ignores the name and opens /dev/full, unbuffered, so
// that every write fails with ENOSPC.
std::FILE* OpenFullDevice(const char* fileName, const char* modeText,
                          void* context);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_
