#ifndef TABLELOG_LOG_FILE_H_
#define TABLELOG_LOG_FILE_H_

#include <cstdio>

namespace tablelog {

// The standard I/O stream a log writes through. Nothing is flushed
// explicitly: bytes wait in the stream's buffer until it fills or closes.
class LogFile {
 public:
  // Holds the stream's own lock while it lives, so that the writes of a
  // whole row take it once instead of once each. Other threads' stdio calls
  // that reach every stream, such as fflush(NULL), still wait for it.
  class Batch {
   public:
    explicit Batch(LogFile& logFile) noexcept;
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    LogFile& file;
    bool holds = false;  // false inside another Batch or without a stream
  };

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
  std::size_t WriteBytes(const void* bytes, std::size_t count) noexcept;

  std::FILE* stream = nullptr;
  bool batched = false;  // a Batch holds the stream's lock
};

}  // namespace tablelog

#endif  // TABLELOG_LOG_FILE_H_
