#ifndef TABLELOG_CELL_VALUE_H_
#define TABLELOG_CELL_VALUE_H_

#include <string_view>
#include <type_traits>

namespace tablelog {

// One cell of a row that WriteRow is given: a text, or a number that the
// row writes as text. Made implicitly from each item of the call's list, so
// that log.WriteRow({"worker 3", 42, -7, 3.5}) reads as the row it writes.
// A text is viewed, not copied: it must outlive the call, as a list's
// temporaries do.
//
// Integers of every width and sign are written in decimal; float and double
// in the shortest form that reads back as the same value ("3.5", "0.1",
// "1e-09"). bool and the character types are not numbers: a row of them
// does not compile, where it would otherwise write 1 or a character code.
class CellValue {
  template <typename T>
  struct IsCharacter
      : std::bool_constant<std::is_same_v<T, bool> || std::is_same_v<T, char> ||
#if defined(__cpp_char8_t)
                           std::is_same_v<T, char8_t> ||
#endif
                           std::is_same_v<T, wchar_t> ||
                           std::is_same_v<T, char16_t> ||
                           std::is_same_v<T, char32_t>> {
  };
  template <typename T, bool isSigned>
  struct IsInteger
      : std::bool_constant<std::is_integral_v<T> && !IsCharacter<T>::value &&
                           std::is_signed_v<T> == isSigned> {};
  template <typename T>
  struct IsOtherText
      : std::bool_constant<std::is_convertible_v<const T&, std::string_view> &&
                           !std::is_convertible_v<const T&, const char*> &&
                           !std::is_same_v<T, std::string_view>> {};

 public:
  enum class Type : unsigned char {
    Text,
    Signed,
    Unsigned,
    Float,
    Double,
    NullText,  // a null const char*: the row is not written
  };

  constexpr CellValue(const char* text) noexcept
      : type_(text != nullptr ? Type::Text : Type::NullText),
        text_(text != nullptr ? std::string_view(text) : std::string_view()) {}
  constexpr CellValue(std::string_view text) noexcept
      : type_(Type::Text), text_(text) {}
  // Anything else that views as text: std::string and its kin.
  template <typename Text, std::enable_if_t<IsOtherText<Text>::value, int> = 0>
  constexpr CellValue(const Text& text) noexcept(
      noexcept(std::string_view(text)))
      : CellValue(std::string_view(text)) {}

  template <typename Integer,
            std::enable_if_t<IsInteger<Integer, true>::value, int> = 0>
  constexpr CellValue(Integer value) noexcept
      : type_(Type::Signed), signedValue_(value) {}
  template <typename Integer,
            std::enable_if_t<IsInteger<Integer, false>::value, int> = 0>
  constexpr CellValue(Integer value) noexcept
      : type_(Type::Unsigned), unsignedValue_(value) {}
  constexpr CellValue(float value) noexcept
      : type_(Type::Float), floatValue_(value) {}
  constexpr CellValue(double value) noexcept
      : type_(Type::Double), doubleValue_(value) {}

  CellValue(bool) = delete;
  CellValue(char) = delete;
#if defined(__cpp_char8_t)
  CellValue(char8_t) = delete;
#endif
  CellValue(wchar_t) = delete;
  CellValue(char16_t) = delete;
  CellValue(char32_t) = delete;
  // Its shortest form differs from platform to platform.
  CellValue(long double) = delete;

  constexpr Type ValueType() const noexcept { return type_; }
  // The text of a Text cell.
  constexpr std::string_view Text() const noexcept { return text_; }
  // The number, each only as the cell's type says.
  constexpr long long Signed() const noexcept { return signedValue_; }
  constexpr unsigned long long Unsigned() const noexcept {
    return unsignedValue_;
  }
  constexpr float Float() const noexcept { return floatValue_; }
  constexpr double Double() const noexcept { return doubleValue_; }

 private:
  Type type_;
  std::string_view text_;
  union {
    long long signedValue_ = 0;
    unsigned long long unsignedValue_;
    float floatValue_;
    double doubleValue_;
  };
};

}  // namespace tablelog

#endif  // TABLELOG_CELL_VALUE_H_
