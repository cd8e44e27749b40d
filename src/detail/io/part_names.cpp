#include "detail/io/part_names.h"

#include <climits>
#include <cstdio>
#include <system_error>

#include "detail/text/line_buffer.h"

namespace tablelog::detail {

namespace {

bool IsSeparator(char c) noexcept {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// The file behind a part's narrow name, as the log opens it: by the name's
// bytes, or by a path made of them.
bool FileExists(const char* name, bool isPath) noexcept {
  std::error_code ignored;
  try {
    const std::filesystem::path path =
        isPath ? std::filesystem::u8path(name) : std::filesystem::path(name);
    return std::filesystem::exists(path, ignored);
  } catch (...) {  // for want of memory: no part is taken for there
    return false;
  }
}

bool RemoveFile(const char* name, bool isPath) noexcept {
  std::error_code ignored;
  try {
    const std::filesystem::path path =
        isPath ? std::filesystem::u8path(name) : std::filesystem::path(name);
    return std::filesystem::remove(path, ignored);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool PartNames::Start(std::string_view first, bool isPath) noexcept {
  if (first.size() >= std::size_t(INT_MAX)) return false;
  if (!first_.Assign(first.data(), int(first.size()))) return false;
  isPath_ = isPath;
  fileNameAt_ = first.size();
  while (fileNameAt_ > 0 && !IsSeparator(first[fileNameAt_ - 1])) {
    --fileNameAt_;
  }
  return true;
}

std::size_t PartNames::ExtensionAt() const noexcept {
  const std::string_view name = first_.View();
  const std::size_t dot = name.rfind('.');
  // A dot that starts the file name (".log") begins no extension.
  if (dot == std::string_view::npos || dot <= fileNameAt_) return name.size();
  return dot;
}

bool PartNames::Name(int number, TextBuffer& out) const noexcept {
  const std::string_view name = first_.View();
  if (number <= 1) return out.Assign(name.data(), int(name.size()));
  const std::size_t at = ExtensionAt();
  LineBuffer line;
  return line.Format("%.*s.%d%.*s", int(at), name.data(), number,
                     int(name.size() - at), name.data() + at) &&
         out.Assign(line.Data(), line.Length());
}

bool PartNames::FileName(int number, TextBuffer& out) const noexcept {
  TextBuffer name;
  if (!Name(number, name)) return false;
  const std::string_view file = name.View().substr(fileNameAt_);
  return out.Assign(file.data(), int(file.size()));
}

bool PartNames::Exists(int number) noexcept {
  return Name(number, scratch_) && FileExists(scratch_.CStr(), isPath_);
}

bool PartNames::Remove(int number) noexcept {
  return Name(number, scratch_) && RemoveFile(scratch_.CStr(), isPath_);
}

int PartNames::LastExisting() noexcept {
  int last = 1;
  while (last < INT_MAX && Exists(last + 1)) ++last;
  return last;
}

}  // namespace tablelog::detail
