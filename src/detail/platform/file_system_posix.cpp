/*
 * Opens, measures, reads, cuts, lists and removes files through POSIX calls and C streams. A
 * ReadOnlyFile gets its descriptor only through Keep, which admits regular files alone; ReadAt
 * then reads at explicit offsets, so an Open must have succeeded before it. The functions for
 * parts take names as plain bytes and ignore their bool. Failures come back as false, null, 0 or
 * an error code.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "detail/io/file_system.h"

namespace tablelog::detail {

namespace {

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
  // The descriptor is tested first because fileno gives -1 for a stream without one.
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         IsRegularWithBytes(status);
}

bool HoldsBytes(const std::filesystem::path& name) noexcept {
  return HoldsBytes(name.c_str());
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool ReadOnlyFile::Open(const char* name) noexcept {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so that Keep gets to refuse it;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  return Keep(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

bool ReadOnlyFile::Open(const std::filesystem::path& name) noexcept {
  return Open(name.c_str());
}

// Takes ownership of `descriptor` and closes the one held before, even when the new one is
// refused: after a failure no file is held.
bool ReadOnlyFile::Keep(int descriptor) noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  struct stat status {};
  if (descriptor < 0) return false;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  size_ = std::uint64_t(status.st_size);
  return true;
}

// Loops because pread may return less than asked. With 100 bytes asked at offset 50 of a 120-byte
// file, it gets 70, then 0, and returns 70. An error drops what was already read and returns 0.
std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer,
                                 std::size_t count) noexcept {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read =
        ::pread(descriptor_, buffer + got, count - got, off_t(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return 0;
    if (read == 0) break;  // the file has shrunk meanwhile
    got += std::size_t(read);
  }
  return got;
}

std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept {
  return std::fopen(name.c_str(), modeText);
}

bool CutFile(std::FILE* stream, std::uint64_t size) noexcept {
  const int descriptor = ::fileno(stream);
  struct stat status {};
  // ftruncate would lengthen a shorter file with zeros, so a `size` beyond the present end is
  // refused. Bytes still in the stream's buffer are not part of st_size.
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
         S_ISREG(status.st_mode) && size <= std::uint64_t(status.st_size) &&
         ::ftruncate(descriptor, off_t(size)) == 0;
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
std::error_code RemovePartFile(const char* name, bool) noexcept {
  struct stat status {};
  // lstat, so that a link is judged and removed itself, not its target.
  if (::lstat(name, &status) != 0) {
    return errno == ENOENT ? std::error_code() : LastError();
  }
  // A folder is left in place and counts as success, as does a file that vanished since the lstat.
  if (S_ISDIR(status.st_mode) || ::unlink(name) == 0 || errno == ENOENT) {
    return std::error_code();
  }
  return LastError();
}

bool PartFileBytes(const char* name, bool, std::uint64_t& bytes) noexcept {
  struct stat status {};
  if (::stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  bytes = std::uint64_t(status.st_size);
  return true;
}

// A link that leads nowhere exists here too, whereas PartFileBytes follows links.
bool PartExists(const char* name, bool) noexcept {
  struct stat status {};
  return ::lstat(name, &status) == 0;
}

std::error_code ListPartFolder(const char* folder, bool,
                               void (*visit)(void* context,
                                             std::string_view file),
                               void* context) noexcept {
  DIR* const listing = ::opendir(*folder != '\0' ? folder : ".");
  if (listing == nullptr) return LastError();
  std::error_code cause;
  for (;;) {
    // readdir tells its end from a failure only by errno.
    errno = 0;
    const dirent* const entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) cause = LastError();
      break;
    }
    // Subfolders, "." and ".." are passed as well. The name lies in readdir's storage, so it holds
    // only during the call.
    visit(context, entry->d_name);
  }
  ::closedir(listing);
  return cause;
}

std::FILE* OpenPartStream(const char* name, bool,
                          const char* modeText) noexcept {
  return std::fopen(name, modeText);
}

// O_EXCL refuses a link of the name too, even one that leads nowhere.
std::FILE* CreatePartStream(const char* name, bool) noexcept {
  const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0) return nullptr;
  std::FILE* const stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    // close and unlink may change errno, so the cause is put back for the caller.
    const int cause = errno;
    ::close(descriptor);
    ::unlink(name);  // the file is the one just created, and empty
    errno = cause;
  }
  return stream;
}

}  // namespace tablelog::detail
