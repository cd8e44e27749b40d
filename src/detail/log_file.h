#ifndef TABLELOG_DETAIL_LOG_FILE_H_
#define TABLELOG_DETAIL_LOG_FILE_H_

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace tablelog::detail {

// The standard I/O stream a log writes through. Bytes wait in the stream's
// buffer until it fills or closes, or until Flush pushes them to the file.
//
// A buffered stream that fails to hand its bytes to the file drops them, so
// the first failed write or flush marks the file failed: from then on every
// write and flush reports false until another stream is opened or adopted,
// and nothing that was lost is ever reported written.
class LogFile {
 public:
  LogFile() noexcept = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any stream still held, then opens `name` with fopen (a path:
  // with the platform's wide call where it has one) and adopts the stream.
  bool Open(const char* name, const char* modeText) noexcept;
  bool Open(const std::filesystem::path& name, const char* modeText) noexcept;
  // Closes any stream still held and takes ownership of `stream`, an open
  // standard I/O stream or null: from then on the file writes to it and
  // closes it with fclose. True if `stream` is not null.
  bool Adopt(std::FILE* stream) noexcept;

  // Writes `count` bytes in one call of the stream; true only if the stream
  // took every one and reports no error.
  bool Write(const void* bytes, std::size_t count) noexcept;
  // Writes `text` (-1: up to its terminator) and a line feed; true only if
  // every byte was written.
  bool WriteLine(const char* text, int length = -1) noexcept;

  // Hands the buffered bytes to the operating system, so they survive a
  // crash of the process. False when no stream is held, the flush fails or
  // an earlier write or flush failed.
  bool Flush() noexcept;

  bool IsOpen() const noexcept { return stream != nullptr; }
  // A write or flush of this stream has failed, so bytes may be lost.
  bool Failed() const noexcept { return failed; }
  void Close() noexcept;

 private:
  // Marks the file failed when the stream reports an error.
  bool Check(bool done) noexcept;

  std::FILE* stream = nullptr;
  bool failed = false;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_FILE_H_
