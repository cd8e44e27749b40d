#ifndef TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_
#define TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "detail/io/document_writer.h"

namespace tablelog::detail {

// Ends a document that a crash cut short, before an Append run continues
// it. A log never closes its rows and cells, and a cut may fall inside a
// tag, an attribute value or an entity; without an end, a browser puts the
// next run's table in the last cell of the cut one, or reads it as part of
// an attribute value.
//
// The mender reads the end of the file and follows it the way a browser's
// tokenizer does, from the first byte read on as if no tag were open there:
// in what the log writes, escaped texts included, only tags hold '<' and
// '>', so every tag from the first '<' on is seen whole. Then it closes what
// the end leaves open: an attribute value, a tag (and a start tag's element, so
// that a cut "<b" of "<br>" makes no bold text), a comment, the title or
// another element whose text runs to its end tag, and every table still
// open. A document that ends with the log's trailer is left alone. Markup
// of the caller's own, in texts that were not escaped, is followed the same
// way, as far as the bytes read reach.
class DocumentMender {
 public:
  // How much of a file's end is read, on the stack.
  static constexpr std::size_t kTailSize = 4096;

  DocumentMender() noexcept = default;
  DocumentMender(const DocumentMender&) = delete;
  DocumentMender& operator=(const DocumentMender&) = delete;

  // Reads the end of the file `name`. False when it cannot be read (see
  // ReadTail); there is then nothing to mend.
  bool Read(const char* name) noexcept;
  bool Read(const std::filesystem::path& name) noexcept;
  // Finds what `tail`, the last bytes of a document, leaves open;
  // `wholeFile`: they are all of it.
  void Scan(std::string_view tail, bool wholeFile) noexcept;

  // What closes the end, tables aside; empty for a document that needs no
  // end.
  std::string_view Closing() const noexcept { return {closing_, length_}; }
  // Tables that are still open.
  int OpenTables() const noexcept { return openTables_; }
  bool NeedsMending() const noexcept {
    return length_ != 0 || openTables_ != 0;
  }

  // Writes the closing, an end tag for each open table, and a line end;
  // nothing when nothing needs closing.
  bool Write(DocumentWriter& file) const noexcept;

 private:
  // At most "'>" and an end tag of the longest name followed.
  static constexpr std::size_t kClosingSize = 32;

  char closing_[kClosingSize] = {};
  std::size_t length_ = 0;
  int openTables_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_DOCUMENT_MENDER_H_
