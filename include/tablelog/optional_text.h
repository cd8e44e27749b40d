#ifndef TABLELOG_OPTIONAL_TEXT_H_
#define TABLELOG_OPTIONAL_TEXT_H_

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace tablelog {

// A title or caption as a program holds it: a C string (null for none), a
// std::string_view, or anything else that views as one, std::string
// included. Viewed, not copied: the call that takes it copies what it
// keeps, so a temporary lives long enough. The text ends at its first zero
// byte, as a C string does.
class OptionalText {
  template <typename T>
  struct IsOtherText
      : std::bool_constant<std::is_convertible_v<const T&, std::string_view> &&
                           !std::is_convertible_v<const T&, const char*> &&
                           !std::is_same_v<T, std::string_view>> {};

 public:
  constexpr OptionalText() noexcept = default;
  constexpr OptionalText(std::nullptr_t) noexcept {}
  constexpr OptionalText(const char* text) noexcept
      : text_(text != nullptr ? std::string_view(text) : std::string_view()),
        given_(text != nullptr),
        terminated_(text != nullptr) {}
  constexpr OptionalText(std::string_view text) noexcept
      : text_(text), given_(true) {}
  template <typename Text, std::enable_if_t<IsOtherText<Text>::value, int> = 0>
  constexpr OptionalText(const Text& text) noexcept(
      noexcept(std::string_view(text)))
      : OptionalText(std::string_view(text)) {}

  // Whether a text was given: false for a null C string and for none.
  constexpr explicit operator bool() const noexcept { return given_; }
  constexpr std::string_view View() const noexcept { return text_; }
  // Whether a zero byte is known to follow the view, as it follows a C
  // string, so that the view's data can be read as one.
  constexpr bool Terminated() const noexcept { return terminated_; }

 private:
  std::string_view text_;
  bool given_ = false;
  bool terminated_ = false;
};

}  // namespace tablelog

#endif  // TABLELOG_OPTIONAL_TEXT_H_
