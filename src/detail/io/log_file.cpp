#include "detail/io/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "detail/io/file_system.h"

namespace tablelog::detail {

bool LogFile::Open(const char* name, const char* modeText) noexcept {
  static_cast<void>(Close());  // a caller that must know closes first
  errno = 0;
  if (!Adopt(std::fopen(name, modeText))) return false;
  UseOwnBlock();
  return true;
}

bool LogFile::Open(const std::filesystem::path& name,
                   const char* modeText) noexcept {
  static_cast<void>(Close());  // a caller that must know closes first
  errno = 0;
  if (!Adopt(detail::OpenStream(name, modeText))) return false;
  UseOwnBlock();
  return true;
}

bool LogFile::OpenPart(const char* name, const char* modeText) noexcept {
  static_cast<void>(Close());  // a caller that must know closes first
  errno = 0;
  if (!Adopt(detail::OpenPartStream(name, true, modeText))) return false;
  UseOwnBlock();
  return true;
}

bool LogFile::CreatePart(const char* name, bool isPath) noexcept {
  static_cast<void>(Close());  // a caller that must know closes first
  errno = 0;
  if (!Adopt(detail::CreatePartStream(name, isPath))) return false;
  UseOwnBlock();
  return true;
}

bool LogFile::Adopt(std::FILE* newStream) noexcept {
  return Take(newStream, true);
}

bool LogFile::Borrow(std::FILE* newStream) noexcept {
  return Take(newStream, false);
}

bool LogFile::Take(std::FILE* newStream, bool owned) noexcept {
  // Read before Close, whose fclose may set errno again.
  const std::error_code cause =
      newStream == nullptr ? LastError() : std::error_code();
  static_cast<void>(Close());  // a caller that must know closes first
  stream_ = newStream;
  ownsStream_ = owned;
  handedOn_ = 0;
  error_ = cause;
  return stream_ != nullptr;
}

void LogFile::UseOwnBlock() noexcept {
  // A terminal's reader waits for each line, which its stream sends at the
  // line feed; a block would hold the lines back.
  if (IsTerminal(stream_)) return;
  const std::size_t size = std::min(StreamBufferSize(stream_), kMaxBlockSize);
  // Without the memory, or if the stream cannot be made unbuffered, the
  // stream keeps its own buffer.
  if (!block_.Allocate(size)) return;
  if (std::setvbuf(stream_, nullptr, _IONBF, 0) != 0) block_.Release();
}

bool LogFile::Write(const void* bytes, std::size_t count) noexcept {
  if (stream_ == nullptr || Failed()) return false;
  if (count == 0) return true;
  if (block_.Capacity() == 0) return Put(bytes, count);
  // As a stream's buffer does: filled to its end, then handed on whole, and
  // of a longer write whole blocks at once, the rest kept, so that the file
  // holds at every moment as much as it would behind the stream's buffer.
  const char* rest = static_cast<const char*>(bytes);
  const std::size_t taken = block_.Append(rest, count);
  if (taken == count) return true;
  if (!Drain()) return false;
  rest += taken;
  count -= taken;
  const std::size_t whole = count - count % block_.Capacity();
  if (whole != 0 && !Put(rest, whole)) return false;
  block_.Append(rest + whole, count - whole);
  return true;
}

bool LogFile::WriteLine(const char* text, int length) noexcept {
  const std::size_t count =
      length == -1 ? std::strlen(text) : std::size_t(length < 0 ? 0 : length);
  // A write, not fputc: some C runtimes (seen under Wine) flush a fully
  // buffered stream at every fputc of a line feed.
  return Write(text, count) && Write("\n", 1);
}

bool LogFile::CutTo(std::uint64_t size) noexcept {
  return stream_ != nullptr && !Failed() && BytesWritten() == 0 &&
         std::fflush(stream_) == 0 && CutFile(stream_, size);
}

bool LogFile::Flush() noexcept {
  if (stream_ == nullptr || Failed()) return false;
  if (!Drain()) return false;
  errno = 0;
  return Check(std::fflush(stream_) == 0 && std::ferror(stream_) == 0);
}

bool LogFile::Put(const void* bytes, std::size_t count) noexcept {
  handedOn_ += count;
  errno = 0;
  const std::size_t written = std::fwrite(bytes, 1, count, stream_);
  // A buffered stream can take every byte and still have failed to pass an
  // earlier part of its buffer on: only its error state tells.
  return Check(written == count && std::ferror(stream_) == 0);
}

bool LogFile::Drain() noexcept {
  if (block_.Size() == 0) return true;
  const bool written = Put(block_.Data(), block_.Size());
  block_.Clear();
  return written;
}

bool LogFile::Check(bool done) noexcept {
  if (!done && !Failed()) error_ = LastError();
  return done;
}

bool LogFile::Close() noexcept {
  if (stream_ == nullptr) return false;
  // As fclose writes what the stream's buffer holds.
  const bool drained = Failed() || Drain();
  std::FILE* const closing = stream_;
  stream_ = nullptr;
  block_.Release();
  if (!ownsStream_) return drained;
  errno = 0;
  return Check(std::fclose(closing) == 0) && drained;
}

void LogFile::Abandon() noexcept {
  stream_ = nullptr;
  ownsStream_ = false;
  block_.Release();
}

}  // namespace tablelog::detail
