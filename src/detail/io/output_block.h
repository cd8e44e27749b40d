#ifndef TABLELOG_DETAIL_IO_OUTPUT_BLOCK_H_
#define TABLELOG_DETAIL_IO_OUTPUT_BLOCK_H_

#include <cstddef>
#include <memory>

namespace tablelog::detail {

// The log's own buffer in front of a stream that buffers nothing: bytes are
// composed or copied straight into it, and it goes to the stream whole when
// it is full or flushed. It never grows, so it holds no more than the
// stream's own buffer would have held.
class OutputBlock {
 public:
  OutputBlock() noexcept = default;
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Memory for `capacity` bytes, empty; false, with no memory, when it
  // cannot be had.
  bool Allocate(std::size_t capacity) noexcept;
  void Release() noexcept;

  std::size_t Capacity() const noexcept { return capacity_; }
  std::size_t Size() const noexcept { return size_; }
  std::size_t Room() const noexcept { return capacity_ - size_; }
  const char* Data() const noexcept { return data_.get(); }
  char* Data() noexcept { return data_.get(); }
  // Where the next bytes go: `Room()` bytes that Commit then keeps.
  char* End() noexcept { return data_.get() + size_; }

  // Keeps `count` bytes written at End, at most Room.
  void Commit(std::size_t count) noexcept { size_ += count; }
  // Copies as many of `count` bytes as there is room for; returns how many.
  std::size_t Append(const char* bytes, std::size_t count) noexcept;
  void Clear() noexcept { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_OUTPUT_BLOCK_H_
