#ifndef TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_
#define TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "detail/io/document_writer.h"
#include "detail/markup/markup_follower.h"

namespace tablelog::detail {

// Ends a document that a crash cut short, before an Append run continues
// it. A log never closes its rows and cells, and a cut may fall inside a
// tag, an attribute value or an entity; without an end, a browser puts the
// next run's table in the last cell of the cut one, or reads it as part of
// an attribute value, the title or a comment.
//
// The mender reads the end of the file and follows it the way a browser's
// parser does (MarkupFollower), from the first byte read on as text inside
// a table: in what the log writes, escaped texts included, only tags hold
// '<' and '>', so every tag from the first '<' on is seen whole, and the
// first tag of a table or its rows shows how many tables are open. Where the
// end holds none (a long title, caption or cell, the head, a comment of the
// caller's own), it reads further back, a block at a time, up to the whole
// file, until one shows where the end lies. Then it closes what the end
// leaves open: an attribute value, a tag (and a start tag's element, so that
// a cut "<b" of "<br>" makes no bold text), a comment or CDATA section, the
// title or another element whose text runs to its end tag, a template, a
// select, and every table still open. A document that ends with the log's
// trailer is left alone, and a file of nothing but white space holds no
// document. Markup of the caller's own, in texts that were not escaped, is
// followed the same way from that tag on; plaintext cannot be ended.
//
// A continuation of valid markup cuts the file instead: a document that
// ended cleanly back to where its last line, the body's and the document's
// end, starts, so that the next run continues inside the body; one that a
// crash cut back to the end of its last whole row or line (and before a
// table's opening and caption that no row follows, or to nothing where the
// cut lies in the head), before what is open there is closed, so that no
// half tag, empty row or invented element remains.
class DocumentMender {
 public:
  // How much of a file's end is read first, and how much at a time further
  // back, on the stack.
  static constexpr std::size_t kTailSize = 4096;

  DocumentMender() noexcept = default;
  DocumentMender(const DocumentMender&) = delete;
  DocumentMender& operator=(const DocumentMender&) = delete;

  // Reads the file `name` from its end (see ReadOnlyFile). False when it
  // cannot be read; there is then nothing to mend.
  bool Read(const char* name) noexcept;
  bool Read(const std::filesystem::path& name) noexcept;
  // The same for the bytes of a whole document in memory.
  void Scan(std::string_view document) noexcept;

  // False when the bytes are only white space, after a UTF-8 byte order
  // mark or without one: they get a header, as an empty file does.
  bool HoldsDocument() const noexcept { return !blank_; }
  // What closes the end, tables aside; empty for a document that needs no
  // end.
  std::string_view Closing() const noexcept {
    return {ending_.text, ending_.length};
  }
  // Tables that are still open.
  int OpenTables() const noexcept { return ending_.openTables; }
  bool NeedsMending() const noexcept {
    return ending_.length != 0 || ending_.openTables != 0;
  }

  // Writes the closing, an end tag for each open table, and a line end;
  // nothing when nothing needs closing. Empty, or the cause of the write
  // that `file` refused (DocumentWriter::RefusalCause).
  [[nodiscard]] std::error_code Write(DocumentWriter& file) const noexcept;

  // Whether the bytes start as a document of the log's own, in either
  // dialect, or as the start of one that a crash cut short. Only such a
  // document may be cut back: a file of other bytes is no log's to cut.
  bool IsOwnDocument() const noexcept { return own_; }
  // Whether the file was read: only then is there a cut to make.
  bool WasRead() const noexcept { return read_; }
  // The file ends with the log's own last line: the run before closed it.
  bool EndedCleanly() const noexcept { return clean_; }
  // The file holds a document that the run before did not close.
  bool Crashed() const noexcept { return read_ && !blank_ && !clean_; }
  // The file's size, and where a continuation of valid markup cuts it.
  std::uint64_t Size() const noexcept { return size_; }
  std::uint64_t CutOffset() const noexcept { return cut_; }
  // Whether what stays of the document before CutOffset ends with its
  // header: nothing of its body, not even a part's links, survived.
  bool KeepsOnlyHeader() const noexcept { return bodyOnly_; }
  // What Write writes, for the document cut at CutOffset.
  [[nodiscard]] std::error_code WriteCutEnding(
      DocumentWriter& file) const noexcept;

 private:
  static std::error_code WriteEnding(
      DocumentWriter& file, const MarkupFollower::Ending& ending) noexcept;

  // Mends the document that `bytes` reads: a ReadOnlyFile, or bytes in
  // memory with the same Size and ReadAt.
  template <typename Bytes>
  void Mend(Bytes& bytes) noexcept;

  MarkupFollower::Ending ending_;
  MarkupFollower::Ending cutEnding_;
  bool blank_ = false;
  bool read_ = false;
  bool clean_ = false;
  bool own_ = false;
  bool bodyOnly_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t cut_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_
