/*
 * Holds bytes in one allocation of fixed size, filled from the front up to size_.
 */
#include "detail/io/output_block.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tablelog::detail {

bool OutputBlock::Allocate(std::size_t newCapacity) noexcept {
  Release();
  if (newCapacity == 0) return false;
  data_.reset(new (std::nothrow) char[newCapacity]);
  if (!data_) return false;
  capacity_ = newCapacity;
  return true;
}

void OutputBlock::Release() noexcept {
  data_.reset();
  capacity_ = 0;
  size_ = 0;
}

std::size_t OutputBlock::Append(const char* bytes, std::size_t count) noexcept {
  // With 10 bytes of room and 25 given, 10 are copied and the caller must place the other 15.
  const std::size_t taken = std::min(count, Room());
  if (taken != 0) std::memcpy(End(), bytes, taken);
  size_ += taken;
  return taken;
}

}  // namespace tablelog::detail
