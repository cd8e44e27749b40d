#ifndef TABLELOG_DETAIL_IO_LOG_FILE_H_
#define TABLELOG_DETAIL_IO_LOG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "detail/io/output_block.h"

namespace tablelog::detail {

// `cause` as the error code the log reports. Not std::make_error_code: that
// is an inline function of namespace std, which a shared library exports.
inline std::error_code ErrorCode(std::errc cause) noexcept {
  return std::error_code(int(cause), std::generic_category());
}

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
// so does the block, so the first failed write, flush or close marks the
// file failed: from then on every write and flush reports false until
// another stream is opened, adopted or borrowed, and nothing that was lost
// is ever reported written. Error says why, also once the stream is closed.
class LogFile {
 public:
  // The largest block the file keeps, whatever the file's block size.
  static constexpr std::size_t kMaxBlockSize = std::size_t(1) << 20;

  LogFile() noexcept = default;
  // Whether the last stream closed well is for Close to tell.
  ~LogFile() { static_cast<void>(Close()); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any stream still held, then opens `name` with fopen (a path:
  // with the platform's wide call where it has one) and adopts the stream,
  // with a block of its own in front of it when that block can be had.
  bool Open(const char* name, const char* modeText) noexcept;
  bool Open(const std::filesystem::path& name, const char* modeText) noexcept;
  // The same for the narrow text of a path: its own bytes, or UTF-8 on
  // Windows.
  bool OpenPart(const char* name, const char* modeText) noexcept;
  // The same for a file it creates, `name` a narrow name or a path's narrow
  // text: fails, with file_exists, where anything has that name already.
  bool CreatePart(const char* name, bool isPath) noexcept;
  // Closes any stream still held and takes ownership of `stream`, an open
  // standard I/O stream or null: from then on the file writes to it and
  // closes it with fclose. True if `stream` is not null; a null one failed
  // to open, for the cause errno holds (io_error when it holds none).
  bool Adopt(std::FILE* stream) noexcept;
  // The same for a stream that stays its caller's: Close only lets go of it.
  bool Borrow(std::FILE* stream) noexcept;

  // Writes `count` bytes; true only if they were taken and no write of the
  // stream has failed.
  [[nodiscard]] bool Write(const void* bytes, std::size_t count) noexcept;
  // Writes `text` (-1: up to its terminator) and a line feed; true only if
  // every byte was written.
  bool WriteLine(const char* text, int length = -1) noexcept;

  // Hands the buffered bytes to the operating system, so they survive a
  // crash of the process. False when no stream is held, the flush fails or
  // an earlier write or flush failed.
  [[nodiscard]] bool Flush() noexcept;

  // The block in front of the stream, into which a caller may compose bytes
  // and Commit them; null when writes go to the stream at once. It stays
  // where it is until the stream is closed. Its bytes must not be touched
  // once the file has failed.
  OutputBlock* Block() noexcept {
    return block_.Capacity() != 0 ? &block_ : nullptr;
  }

  bool IsOpen() const noexcept { return stream_ != nullptr; }
  // The bytes written since the stream was opened, adopted or borrowed:
  // handed to it, or held in the block.
  std::uint64_t BytesWritten() const noexcept {
    return handedOn_ + block_.Size();
  }
  // Counts `bytes` the file held before this stream wrote to it, as a
  // stream that continues a file does.
  void CountHeld(std::uint64_t bytes) noexcept { handedOn_ += bytes; }
  // A write, flush or close of this stream has failed, so bytes may be lost,
  // or the stream could not be opened.
  bool Failed() const noexcept { return bool(error_); }
  // Why: the C library's errno of the failing call, io_error where it set
  // none. Empty while nothing has failed.
  std::error_code Error() const noexcept { return error_; }
  // Forgets why the last stream failed once it is let go of, for a next
  // document that has not opened one yet; nothing while a stream is held.
  void ForgetFailure() noexcept {
    if (stream_ == nullptr) error_.clear();
  }
  // Lets go of the stream, closing it with fclose when it is owned. False
  // when that fclose fails, which marks the file failed, or when no stream
  // was held.
  [[nodiscard]] bool Close() noexcept;
  // Cuts the file back to its first `size` bytes, before anything is written
  // to the stream; false when it cannot be cut.
  bool CutTo(std::uint64_t size) noexcept;
  // Lets go of the stream without closing it, and frees the block unwritten:
  // for a forked child, where closing would write the parent's bytes.
  void Abandon() noexcept;

 private:
  bool Take(std::FILE* stream, bool owned) noexcept;
  // Puts the block in front of a stream just opened.
  void UseOwnBlock() noexcept;
  // Hands `count` bytes to the stream in one call.
  bool Put(const void* bytes, std::size_t count) noexcept;
  // Hands the block's bytes to the stream and empties it.
  bool Drain() noexcept;
  // Marks the file failed with errno's cause when `done` is false.
  bool Check(bool done) noexcept;

  std::FILE* stream_ = nullptr;
  bool ownsStream_ = false;
  std::error_code error_;
  OutputBlock block_;
  std::uint64_t handedOn_ = 0;  // to the stream
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_LOG_FILE_H_
