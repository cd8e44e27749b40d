/*
 * Answers file questions through the Windows C runtime, whose paths are natively wide. Names given
 * as paths therefore go to the wide calls, and only NarrowName converts one, to UTF-8. The 64-bit
 * stat calls keep sizes beyond 2 GB correct.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cwchar>
#include <memory>
#include <new>

#include "detail/file_system.h"
#include "detail/windows_include.h"

namespace tablelog::detail {

namespace {

bool IsRegularWithBytes(const struct _stat64& status) noexcept {
  return (status.st_mode & _S_IFMT) == _S_IFREG && status.st_size > 0;
}

// The wide form of a mode text, which is plain ASCII; "" if it is too long.
void WideMode(const char* modeText, wchar_t (&wide)[8]) noexcept {
  std::size_t i = 0;
  for (; modeText[i] != '\0'; ++i) {
    // The eighth element is kept for the terminator, so seven characters fit; an eighth one
    // empties the result instead of cutting the mode short.
    if (i + 1 == sizeof wide / sizeof wide[0]) {
      wide[0] = L'\0';
      return;
    }
    wide[i] = wchar_t(static_cast<unsigned char>(modeText[i]));
  }
  wide[i] = L'\0';
}

}  // namespace

bool HoldsBytes(const char* name) noexcept {
  struct _stat64 status {};
  return ::_stat64(name, &status) == 0 && IsRegularWithBytes(status);
}

bool HoldsBytes(const std::filesystem::path& name) noexcept {
  struct _stat64 status {};
  return ::_wstat64(name.c_str(), &status) == 0 && IsRegularWithBytes(status);
}

bool HoldsBytes(std::FILE* stream) noexcept {
  const int descriptor = ::_fileno(stream);
  struct _stat64 status {};
  return descriptor >= 0 && ::_fstat64(descriptor, &status) == 0 &&
         IsRegularWithBytes(status);
}

std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept {
  wchar_t mode[8];
  WideMode(modeText, mode);
  // An empty mode, given or left by WideMode for one too long, opens nothing.
  if (mode[0] == L'\0') return nullptr;
  return ::_wfopen(name.c_str(), mode);
}

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  const wchar_t* wide = name.c_str();
  // The length -1 makes the call count the terminator too: "ab" gives 3, and 2 go to Assign. This
  // first call only measures; the second must fill exactly that many bytes.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[std::size_t(size)]);
  if (!bytes || ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes.get(), size,
                                      nullptr, nullptr) != size) {
    return false;
  }
  return out.Assign(bytes.get(), size - 1);
}

}  // namespace tablelog::detail
