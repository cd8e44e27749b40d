#ifndef TABLELOG_DETAIL_TEXT_LINE_BUFFER_H_
#define TABLELOG_DETAIL_TEXT_LINE_BUFFER_H_

#include <memory>

#if defined(__GNUC__) || defined(__clang__)
#define TABLELOG_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define TABLELOG_PRINTF_FORMAT(format_index, first_arg)
#endif

namespace tablelog::detail {

// Composes one piece of the document with printf formatting. Most pieces fit
// the inline 300 bytes; a longer one moves to the heap, so a long caption or
// cell text reaches the file whole instead of being cut.
class LineBuffer {
 public:
  static constexpr int kInlineSize = 300;

  LineBuffer() noexcept = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // False when the text cannot be formatted or its memory cannot be had;
  // the buffer is then empty.
  bool Format(const char* format, ...) noexcept TABLELOG_PRINTF_FORMAT(2, 3);

  const char* Data() const noexcept { return data_; }
  int Length() const noexcept { return length_; }

 private:
  // Moves to a heap array for a text of `textLength` bytes.
  bool Grow(int textLength) noexcept;

  char inlineBytes_[kInlineSize];
  std::unique_ptr<char[]> heapBytes_;
  char* data_ = inlineBytes_;
  int capacity_ = kInlineSize;
  int length_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_TEXT_LINE_BUFFER_H_
