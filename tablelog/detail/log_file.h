#ifndef TABLELOG_DETAIL_LOG_FILE_H_
#define TABLELOG_DETAIL_LOG_FILE_H_

#include <cstdio>

namespace tablelog {

// The standard I/O stream a log writes through. Bytes wait in the stream's
// buffer until it fills or closes, or until Flush pushes them to the file.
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

  // Closes any stream still held, then opens `name` with fopen and adopts
  // the stream.
  bool Open(const char* name, const char* modeText) noexcept;
  // Closes any stream still held and takes ownership of `stream`, an open
  // standard I/O stream or null: from then on the file writes to it and
  // closes it with fclose. True if `stream` is not null.
  bool Adopt(std::FILE* stream) noexcept;
  // True if `name` can be opened for reading.
  static bool Exists(const char* name) noexcept;

  // Returns the number of bytes written.
  int Write(const void* bytes, int length) noexcept;
  // Writes `text` (-1: up to its terminator) and a line feed; true only if
  // every byte was written.
  bool WriteLine(const char* text, int length = -1) noexcept;

  // Hands the buffered bytes to the operating system, so they survive a
  // crash of the process. False when no stream is held or the flush fails.
  bool Flush() noexcept;

  bool IsOpen() const noexcept { return stream != nullptr; }
  void Close() noexcept;

 private:
  std::size_t WriteBytes(const void* bytes, std::size_t count) noexcept;

  std::FILE* stream = nullptr;
  bool batched = false;  // a Batch holds the stream's lock
};

}  // namespace tablelog

#endif  // TABLELOG_DETAIL_LOG_FILE_H_
