/*
 * Derives the file names of a document's parts from the first one, and finds existing parts by
 * reading such names back. Start comes first, since it stores the name and where its last
 * component begins. Name builds a part's name and PartNumberOf undoes it, so the two must agree on
 * the pattern. A folder listing run through PartNumberOf gives the highest part, up to which
 * RemoveLater deletes.
 */
#include "detail/io/part_names.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "detail/io/file_system.h"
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

}  // namespace

bool PartNames::Start(std::string_view first, bool isPath) noexcept {
  // Lengths are passed on as int from here on, so a longer name is refused.
  if (first.size() >= std::size_t(INT_MAX)) return false;
  if (!first_.Assign(first.data(), int(first.size()))) return false;
  isPath_ = isPath;
  fileNameAt_ = first.size();
  // For "logs/run.htm" this stops at 5, just after the separator; a bare name gives 0.
  while (fileNameAt_ > 0 && !IsSeparator(first[fileNameAt_ - 1])) {
    --fileNameAt_;
  }
  return true;
}

std::size_t PartNames::ExtensionAt() const noexcept {
  const std::string_view name = first_.View();
  // The last dot may belong to a folder: in "a.b/run" it is at 1, before the file name at 4, so
  // there is no extension.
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

bool PartNames::Remove(int number) noexcept {
  return Name(number, scratch_) && RemovePartFile(scratch_.CStr(), isPath_);
}

// For first name "run.htm", "run.12.htm" has stem 3 and extension 4, which leaves 10 - 4 - 3 - 1 =
// 2 digits. The least size, two more than the first name's, covers the dot and one digit and keeps
// these offsets in range.
int PartNames::PartNumberOf(std::string_view file) const noexcept {
  const std::string_view first = first_.View().substr(fileNameAt_);
  const std::size_t stem = ExtensionAt() - fileNameAt_;
  const std::string_view extension = first.substr(stem);
  // stem, a dot, the number without leading zeros, the extension.
  if (file.size() < first.size() + 2 ||
      file.substr(0, stem) != first.substr(0, stem) || file[stem] != '.' ||
      file.substr(file.size() - extension.size()) != extension) {
    return 0;
  }
  const std::string_view digits =
      file.substr(stem + 1, file.size() - extension.size() - stem - 1);
  // Nine digits fit a 32-bit int, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  int number = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number >= 2 ? number : 0;
}

template <typename Visit>
void PartNames::ForEachLaterPart(Visit visit) const noexcept {
  TextBuffer folder;
  // Empty for a bare name, which lists the current folder.
  if (!folder.Assign(first_.View().data(), int(fileNameAt_))) return;
  struct Listing {
    const PartNames& names;
    Visit& visit;
  } listing{*this, visit};
  // The callback is a plain function pointer and can capture nothing, so the names and the visitor
  // travel through the context.
  ListPartFolder(
      folder.CStr(), isPath_,
      [](void* context, std::string_view file) {
        auto& seen = *static_cast<Listing*>(context);
        if (const int number = seen.names.PartNumberOf(file)) {
          seen.visit(number);
        }
      },
      &listing);
}

int PartNames::LastExisting() const noexcept {
  int last = 1;
  ForEachLaterPart([&last](int number) { last = std::max(last, number); });
  return last;
}

// Not while the folder is listed: an entry removed meanwhile may or may
// not be listed still.
void PartNames::RemoveLater() noexcept {
  const int last = LastExisting();
  // A number missing in a gap just makes Remove return false, and the loop goes on.
  for (int number = 2; number <= last; ++number) Remove(number);
}

}  // namespace tablelog::detail
