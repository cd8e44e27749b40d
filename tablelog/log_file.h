#ifndef TABLELOG_LOG_FILE_H_
#define TABLELOG_LOG_FILE_H_

#include <cstdio>

namespace tablelog {

// The standard I/O stream a log writes through. Nothing is flushed
// explicitly: bytes wait in the stream's buffer until it fills or closes.
// Writes skip the stream's own lock where the C library allows it, so one
// thread at a time may write; a thread-safe log writes under its own lock.
class LogFile {
 public:
  LogFile() noexcept = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any stream still held, then opens `name` with fopen.
  bool Open(const char* name, const char* modeText) noexcept;
  // True if `name` can be opened for reading.
  static bool Exists(const char* name) noexcept;

  // Returns the number of bytes written.
  int Write(const void* bytes, int length) noexcept;
  // Writes `text` (-1: up to its terminator) and a line feed; true only if
  // every byte was written.
  bool WriteLine(const char* text, int length = -1) noexcept;

  bool IsOpen() const noexcept { return stream != nullptr; }
  void Close() noexcept;

 private:
  std::FILE* stream = nullptr;
};

}  // namespace tablelog

#endif  // TABLELOG_LOG_FILE_H_
