#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "detail/io/file_system.h"

namespace tablelog::detail {

namespace {

// A file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) noexcept : fd_(descriptor) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const noexcept { return fd_; }

 private:
  const int fd_;
};

bool IsRegularWithBytes(const struct stat& status) noexcept {
  return S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace

bool HoldsBytes(const char* name) noexcept {
  struct stat status {};
  return ::stat(name, &status) == 0 && IsRegularWithBytes(status);
}

bool HoldsBytes(std::FILE* stream) noexcept {
  const int descriptor = ::fileno(stream);
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         IsRegularWithBytes(status);
}

bool HoldsBytes(const std::filesystem::path& name) noexcept {
  return HoldsBytes(name.c_str());
}

bool ReadTail(const char* name, char* buffer, std::size_t capacity,
              FileTail& tail) noexcept {
  const Descriptor file(
      ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  const auto size = std::uint64_t(status.st_size);
  const std::uint64_t start = size > capacity ? size - capacity : 0;
  const auto wanted = std::size_t(size - start);
  std::size_t count = 0;
  while (count < wanted) {
    const ssize_t got = ::pread(file.Get(), buffer + count, wanted - count,
                                off_t(start + count));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;  // the file has shrunk meanwhile
    count += std::size_t(got);
  }
  tail.size = count;
  tail.wholeFile = start == 0;
  return true;
}

bool ReadTail(const std::filesystem::path& name, char* buffer,
              std::size_t capacity, FileTail& tail) noexcept {
  return ReadTail(name.c_str(), buffer, capacity, tail);
}

std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept {
  return std::fopen(name.c_str(), modeText);
}

bool IsTerminal(std::FILE* stream) noexcept {
  return ::isatty(::fileno(stream)) != 0;
}

std::size_t StreamBufferSize(std::FILE* stream) noexcept {
  struct stat status {};
  if (::fstat(::fileno(stream), &status) == 0 && status.st_blksize > 0) {
    return std::size_t(status.st_blksize);
  }
  return BUFSIZ;
}

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  return out.Assign(name.c_str());
}

// A path's narrow text is its own bytes here: both kinds of name are the
// same name.
bool RemovePartFile(const char* name, bool) noexcept {
  struct stat status {};
  return ::lstat(name, &status) == 0 && !S_ISDIR(status.st_mode) &&
         ::unlink(name) == 0;
}

bool PartFileBytes(const char* name, bool, std::uint64_t& bytes) noexcept {
  struct stat status {};
  if (::stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  bytes = std::uint64_t(status.st_size);
  return true;
}

void ListPartFolder(const char* folder, bool,
                    void (*visit)(void* context, std::string_view file),
                    void* context) noexcept {
  DIR* const listing = ::opendir(*folder != '\0' ? folder : ".");
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing))
    visit(context, entry->d_name);
  ::closedir(listing);
}

std::FILE* OpenPartStream(const char* name, bool,
                          const char* modeText) noexcept {
  return std::fopen(name, modeText);
}

}  // namespace tablelog::detail
