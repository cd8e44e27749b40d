#ifndef TABLELOG_DETAIL_IO_DOCUMENT_WRITER_H_
#define TABLELOG_DETAIL_IO_DOCUMENT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "detail/io/log_file.h"

namespace tablelog::detail {

// The free room of the document's block, for bytes composed in place: from
// `used` to `capacity` of the block at `block`, of which Commit keeps the
// first ones. Empty where the document has no block or has failed.
struct Reservation {
  char* block = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;

  bool IsEmpty() const noexcept { return block == nullptr; }
  char* End() const noexcept { return block + used; }
  std::size_t Room() const noexcept { return capacity - used; }
};

// The one way bytes enter a document: its file, the block in front of it
// and a count of the bytes the document holds. A caller either writes a
// piece, or reserves the block's free room, composes into it and commits
// what it used. Rows that pass the gate compose into a reservation the
// lock's holder lent them, and the holder commits what they used when it
// takes the block back.
class DocumentWriter {
 public:
  DocumentWriter() noexcept = default;
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // As LogFile's: a file the writer opens, a stream it adopts and closes,
  // or one it borrows and only lets go of. Each starts a count of zero.
  bool Open(const char* name, const char* modeText) noexcept;
  bool Open(const std::filesystem::path& name, const char* modeText) noexcept;
  bool Adopt(std::FILE* stream) noexcept;
  // The same for the narrow text of a path, as a path is opened.
  bool OpenPart(const char* name, const char* modeText) noexcept;
  // Creates the file `name`, a narrow name or a path's narrow text, and
  // writes it; fails with file_exists where anything has that name.
  bool CreatePart(const char* name, bool isPath) noexcept;
  bool Borrow(std::FILE* stream) noexcept;

  // Writes `piece`; true only if every byte was taken and nothing of the
  // document has failed.
  [[nodiscard]] bool Write(std::string_view piece) noexcept;
  // What ends every line of a document: a line feed.
  static constexpr std::string_view kLineEnd = "\n";
  // Writes `text` and kLineEnd.
  [[nodiscard]] bool WriteLine(std::string_view text) noexcept;

  // The block's free room; empty without a block or once the file failed.
  // Inline, as Commit: every row reserves and commits.
  Reservation Reserve() noexcept {
    OutputBlock* block = file_.Block();
    if (block == nullptr || file_.Failed()) return {};
    return {block->Data(), block->Size(), block->Capacity()};
  }
  // Keeps the first `count` bytes of the last reservation, at most its
  // room; nothing may have been written or committed since it was made.
  void Commit(std::size_t count) noexcept { file_.Block()->Commit(count); }
  // Whether bytes wait in a block of the writer's own, of this capacity;
  // 0 where they go to the stream at once.
  std::size_t BlockCapacity() noexcept;

  [[nodiscard]] bool Flush() noexcept { return file_.Flush(); }
  // Lets go of the stream as LogFile::Close does.
  [[nodiscard]] bool Close() noexcept { return file_.Close(); }
  // Ends the file after the writes before, which failed for `written`
  // (empty: they did not): flushes it if they succeeded, then lets go of it
  // as Close does either way. The first cause of the three, or empty.
  [[nodiscard]] std::error_code CloseAfter(std::error_code written) noexcept;
  // Lets go of the stream unwritten and unclosed, as LogFile::Abandon.
  void Abandon() noexcept { file_.Abandon(); }

  bool IsOpen() const noexcept { return file_.IsOpen(); }
  bool Failed() const noexcept { return file_.Failed(); }
  std::error_code Error() const noexcept { return file_.Error(); }
  void ForgetFailure() noexcept { file_.ForgetFailure(); }
  // Why a write, flush or close was refused: the stream's cause, io_error
  // where it names none, as when no stream is held.
  std::error_code RefusalCause() const noexcept {
    return Failed() ? Error() : ErrorCode(std::errc::io_error);
  }
  // Counts the bytes a continued file held before, in DocumentBytes.
  void CountHeld(std::uint64_t bytes) noexcept { file_.CountHeld(bytes); }
  // Cuts the file back to `size` bytes before the first write.
  bool CutTo(std::uint64_t size) noexcept { return file_.CutTo(size); }
  // The bytes written and committed since the stream was opened, and those
  // counted as held before.
  std::uint64_t DocumentBytes() const noexcept { return file_.BytesWritten(); }

 private:
  LogFile file_;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_DOCUMENT_WRITER_H_
