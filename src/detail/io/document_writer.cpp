/*
 * Forwards to one LogFile, which keeps the block, the byte count and the first failure, so the
 * writer holds no state of its own.
 */
#include "detail/io/document_writer.h"

namespace tablelog::detail {

bool DocumentWriter::Open(const char* name, const char* modeText) noexcept {
  return file_.Open(name, modeText);
}

bool DocumentWriter::Open(const std::filesystem::path& name,
                          const char* modeText) noexcept {
  return file_.Open(name, modeText);
}

bool DocumentWriter::OpenPart(const char* name, const char* modeText) noexcept {
  return file_.OpenPart(name, modeText);
}

bool DocumentWriter::CreatePart(const char* name, bool isPath) noexcept {
  return file_.CreatePart(name, isPath);
}

bool DocumentWriter::Adopt(std::FILE* stream) noexcept {
  return file_.Adopt(stream);
}

bool DocumentWriter::Borrow(std::FILE* stream) noexcept {
  return file_.Borrow(stream);
}

bool DocumentWriter::Write(std::string_view piece) noexcept {
  return file_.Write(piece.data(), piece.size());
}

// A refused text skips the line feed; a refused line feed leaves the text already taken.
bool DocumentWriter::WriteLine(std::string_view text) noexcept {
  return Write(text) && Write(kLineEnd);
}

std::error_code DocumentWriter::CloseAfter(std::error_code written) noexcept {
  std::error_code cause = written;
  if (!cause && !Flush()) cause = RefusalCause();
  // Close stands left of && so that the stream is let go of even when a cause is known; its own
  // failure then does not replace that cause.
  if (!Close() && !cause) cause = RefusalCause();
  return cause;
}

std::size_t DocumentWriter::BlockCapacity() noexcept {
  const OutputBlock* block = file_.Block();
  return block != nullptr ? block->Capacity() : 0;
}

}  // namespace tablelog::detail
