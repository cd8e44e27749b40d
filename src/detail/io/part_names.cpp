/*
 * Numbers the parts of a document and finds them again in their folder. Start stores the first
 * name and where its last component begins, and the other methods work from these two, so it has
 * to succeed first. Name puts a number in where ExtensionAt points and PartNumberOf reads it back
 * from the same place, so the two have to change together. LastExisting and RemoveLater both get
 * their numbers through ForEachLaterPart.
 */
#include "detail/io/part_names.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "detail/io/file_system.h"
#include "detail/io/log_file.h"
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

// The numbers of the parts a listing found, kept until it has ended.
class FoundParts {
 public:
  bool Add(int number) noexcept {
    if (count_ == capacity_ && !Grow()) return false;
    numbers_[count_++] = number;
    return true;
  }
  const int* begin() const noexcept { return numbers_.get(); }
  const int* end() const noexcept { return numbers_.get() + count_; }

 private:
  bool Grow() noexcept {
    // Room goes 16, 32, 64 and so on. The old array stays in place until the new one is had and
    // filled, so a failed Grow loses no number already kept.
    const std::size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    std::unique_ptr<int[]> grown(new (std::nothrow) int[capacity]);
    if (!grown) return false;
    std::copy(begin(), end(), grown.get());
    numbers_ = std::move(grown);
    capacity_ = capacity;
    return true;
  }

  std::unique_ptr<int[]> numbers_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

bool PartNames::Start(std::string_view first, bool isPath) noexcept {
  // Later calls pass this length and pieces of it as int, so a name too long for one is refused
  // here.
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
  // The last dot of the whole name may also belong to a folder: in logs.d/run it is at 4 and the
  // file name starts at 7, so the name has no extension.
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

bool PartNames::IsFirst(std::string_view name) const noexcept {
  return name == first_.View();
}

std::error_code PartNames::Remove(int number) noexcept {
  if (!Name(number, scratch_)) return ErrorCode(std::errc::not_enough_memory);
  return RemovePartFile(scratch_.CStr(), isPath_);
}

int PartNames::PartNumberOf(std::string_view file) const noexcept {
  const std::string_view first = first_.View().substr(fileNameAt_);
  const std::size_t stem = ExtensionAt() - fileNameAt_;
  // With run.htm as the first name, stem is 3 and extension is .htm. A part's name is at least two
  // characters longer, a dot and a digit, which also keeps file[stem] in range and the length of
  // digits from wrapping. From run.12.htm, substr(4, 2) leaves 12.
  const std::string_view extension = first.substr(stem);
  // stem, a dot, the number without leading zeros, the extension.
  if (file.size() < first.size() + 2 ||
      file.substr(0, stem) != first.substr(0, stem) || file[stem] != '.' ||
      file.substr(file.size() - extension.size()) != extension) {
    return 0;
  }
  const std::string_view digits =
      file.substr(stem + 1, file.size() - extension.size() - stem - 1);
  // Nine digits reach 999999999 at most, which a 32-bit int holds, so the sum below cannot
  // overflow. run.02.htm is refused because Name writes no leading zero.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  int number = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number >= 2 ? number : 0;
}

template <typename Visit>
std::error_code PartNames::ForEachLaterPart(Visit visit) const noexcept {
  TextBuffer folder;
  if (!folder.Assign(first_.View().data(), int(fileNameAt_))) {
    return ErrorCode(std::errc::not_enough_memory);
  }
  struct Listing {
    const PartNames& names;
    Visit& visit;
  } listing{*this, visit};
  return ListPartFolder(
      folder.CStr(), isPath_,
      [](void* context, std::string_view file) {
        auto& seen = *static_cast<Listing*>(context);
        if (const int number = seen.names.PartNumberOf(file)) {
          seen.visit(number);
        }
      },
      &listing);
}

std::error_code PartNames::LastExisting(int& last) const noexcept {
  last = 1;
  return ForEachLaterPart(
      [&last](int number) { last = std::max(last, number); });
}

// Not while the folder is listed: an entry removed meanwhile may or may
// not be listed still. Only what the listing found: a stray part of a far
// number is one file to remove, not every number up to it.
std::error_code PartNames::RemoveLater() noexcept {
  FoundParts found;
  // Add stands before kept in the visitor, so later numbers are still tried after a failure, while
  // the failure itself sticks. With one number lost the list is incomplete, and nothing is
  // removed.
  bool kept = true;
  const std::error_code listed = ForEachLaterPart(
      [&found, &kept](int number) { kept = found.Add(number) && kept; });
  if (listed) return listed;
  if (!kept) return ErrorCode(std::errc::not_enough_memory);
  std::error_code first;
  for (const int number : found) {
    const std::error_code stays = Remove(number);
    if (stays && !first) first = stays;
  }
  return first;
}

}  // namespace tablelog::detail
