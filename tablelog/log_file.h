#ifndef TABLELOG_LOG_FILE_H_
#define TABLELOG_LOG_FILE_H_

#include <cstdio>

namespace tablelog {

// The standard I/O stream a log writes through. Bytes wait in the stream's
// buffer until it fills or closes, or until Flush pushes them to the file.
class LogFile {
 public:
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
  std::FILE* stream = nullptr;
};

}  // namespace tablelog

#endif  // TABLELOG_LOG_FILE_H_
