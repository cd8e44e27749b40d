#ifndef TABLELOG_DETAIL_MARKUP_TAG_NAME_H_
#define TABLELOG_DETAIL_MARKUP_TAG_NAME_H_

#include <cstddef>
#include <string_view>

namespace tablelog::detail {

constexpr char LowerAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A tag's name as an HTML tokenizer reads it: kept as written, so that an
// end tag can repeat it, and compared without regard to ASCII case. Names
// longer than kMostBytes are none that the mender looks for; of those only
// the first bytes are kept, and that the name is longer.
class TagName {
 public:
  static constexpr std::size_t kMostBytes = 16;

  void Clear() noexcept {
    length_ = 0;
    tooLong_ = false;
  }
  void Add(char c) noexcept {
    if (length_ == kMostBytes) {
      tooLong_ = true;
    } else {
      bytes_[length_++] = c;
    }
  }

  bool Empty() const noexcept { return length_ == 0; }
  // The name as written; empty for a name too long to keep.
  std::string_view Text() const noexcept {
    return tooLong_ ? std::string_view() : std::string_view(bytes_, length_);
  }
  // Whether the name is `lower`, a name in lower case.
  bool Is(std::string_view lower) const noexcept {
    if (tooLong_ || length_ != lower.size()) return false;
    for (std::size_t i = 0; i < length_; ++i) {
      if (LowerAscii(bytes_[i]) != lower[i]) return false;
    }
    return true;
  }
  template <std::size_t count>
  bool IsOneOf(const std::string_view (&names)[count]) const noexcept {
    for (std::string_view name : names) {
      if (Is(name)) return true;
    }
    return false;
  }
  // Whether both name the same element; two names too long to keep do when
  // the bytes kept agree.
  bool SameAs(const TagName& other) const noexcept {
    if (tooLong_ != other.tooLong_ || length_ != other.length_) return false;
    for (std::size_t i = 0; i < length_; ++i) {
      if (LowerAscii(bytes_[i]) != LowerAscii(other.bytes_[i])) return false;
    }
    return true;
  }

 private:
  char bytes_[kMostBytes] = {};
  std::size_t length_ = 0;
  bool tooLong_ = false;
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_TAG_NAME_H_
