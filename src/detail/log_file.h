#ifndef TABLELOG_DETAIL_LOG_FILE_H_
#define TABLELOG_DETAIL_LOG_FILE_H_

#include <cstddef>
#include <cstdio>
#include <filesystem>

#include "detail/output_block.h"

namespace tablelog::detail {

// The standard I/O stream a log writes through. Bytes wait in a buffer until
// it fills or closes, or until Flush pushes them to the file.
//
// A stream the file opened itself, unless it is a terminal, buffers nothing:
// the bytes wait in the file's own block instead, of the size the stream's
// buffer would have had, and go to the stream a whole block at a time, so
// that a crash loses no more than it would with the stream's buffer. A
// stream it is given, or a terminal, keeps its own buffering, which the
// file cannot know: each write goes to it at once.
//
// A buffered stream that fails to hand its bytes to the file drops them, and
// so does the block, so the first failed write or flush marks the file
// failed: from then on every write and flush reports false until another
// stream is opened or adopted, and nothing that was lost is ever reported
// written.
class LogFile {
 public:
  // The largest block the file keeps, whatever the file's block size.
  static constexpr std::size_t kMaxBlockSize = std::size_t(1) << 20;

  LogFile() noexcept = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any stream still held, then opens `name` with fopen (a path:
  // with the platform's wide call where it has one) and adopts the stream,
  // with a block of its own in front of it when that block can be had.
  bool Open(const char* name, const char* modeText) noexcept;
  bool Open(const std::filesystem::path& name, const char* modeText) noexcept;
  // Closes any stream still held and takes ownership of `stream`, an open
  // standard I/O stream or null: from then on the file writes to it and
  // closes it with fclose. True if `stream` is not null.
  bool Adopt(std::FILE* stream) noexcept;

  // Writes `count` bytes; true only if they were taken and no write of the
  // stream has failed.
  bool Write(const void* bytes, std::size_t count) noexcept;
  // Writes `text` (-1: up to its terminator) and a line feed; true only if
  // every byte was written.
  bool WriteLine(const char* text, int length = -1) noexcept;

  // Hands the buffered bytes to the operating system, so they survive a
  // crash of the process. False when no stream is held, the flush fails or
  // an earlier write or flush failed.
  bool Flush() noexcept;

  // The block in front of the stream, into which a caller may compose bytes
  // and Commit them; null when writes go to the stream at once. It stays
  // where it is until the stream is closed. Its bytes must not be touched
  // once the file has failed.
  OutputBlock* Block() noexcept {
    return block.Capacity() != 0 ? &block : nullptr;
  }

  bool IsOpen() const noexcept { return stream != nullptr; }
  // A write or flush of this stream has failed, so bytes may be lost.
  bool Failed() const noexcept { return failed; }
  void Close() noexcept;

 private:
  // Puts the block in front of a stream just opened.
  void UseOwnBlock() noexcept;
  // Hands `count` bytes to the stream in one call.
  bool Put(const void* bytes, std::size_t count) noexcept;
  // Hands the block's bytes to the stream and empties it.
  bool Drain() noexcept;
  // Marks the file failed when the stream reports an error.
  bool Check(bool done) noexcept;

  std::FILE* stream = nullptr;
  bool failed = false;
  OutputBlock block;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_LOG_FILE_H_
