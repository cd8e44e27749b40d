#ifndef TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_
#define TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_

// Streams whose writes really fail, for HtmlLog::SetStreamOpener. The
// openers are built only where the C library has fopencookie (glibc).
#include <cstddef>
#include <cstdio>

namespace testsupport {

// How many more bytes the files behind the streams accept, all together,
// before they refuse every write; -1 for no limit. And how the streams
// opened from then on buffer: _IONBF, _IOLBF or _IOFBF, the buffered ones
// with a buffer of `bufferSize` bytes, more than the document that runs
// through it, so that bytes leave the stream only when it is flushed
// (line-buffered: also at each line feed). That is where a buffered stream
// learns that the file is full, as one over a real file does. Sanitizers
// check a stream's whole buffer when it is set, so tests keep it small.
// A closeError other than 0 fails each stream's close with that errno, as
// a file whose last bytes the device could not store.
struct WriteBudget {
  static constexpr std::size_t kTestBufferSize = std::size_t(64) << 10;
  static constexpr std::size_t kLargeBufferSize = std::size_t(16) << 20;

  long remaining = -1;
  int buffering = _IONBF;
  std::size_t bufferSize = kTestBufferSize;
  int closeError = 0;
};

// A stream opener (context: a WriteBudget) that opens the named file for
// real, "ab" appending and "wb" truncating, and returns an fopencookie
// stream over it. A write to the file that exceeds the budget writes what
// fits and reports the short count; glibc's stdio then drops what it
// buffered and reports the failure to the log.
std::FILE* OpenBudgetedStream(const char* fileName, const char* modeText,
                              void* budget);

// A stream opener that ignores the name and opens /dev/full, unbuffered, so
// that every write fails with ENOSPC.
std::FILE* OpenFullDevice(const char* fileName, const char* modeText,
                          void* context);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_FAILING_STREAM_H_
