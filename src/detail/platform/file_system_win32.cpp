#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "detail/io/file_system.h"
#include "detail/platform/windows_include.h"

namespace tablelog::detail {

namespace {

bool IsRegularWithBytes(const struct _stat64& status) noexcept {
  return (status.st_mode & _S_IFMT) == _S_IFREG && status.st_size > 0;
}

// The wide form of a mode text, which is plain ASCII; "" if it is too long.
void WideMode(const char* modeText, wchar_t (&wide)[8]) noexcept {
  std::size_t i = 0;
  for (; modeText[i] != '\0'; ++i) {
    if (i + 1 == sizeof wide / sizeof wide[0]) {
      wide[0] = L'\0';
      return;
    }
    wide[i] = wchar_t(static_cast<unsigned char>(modeText[i]));
  }
  wide[i] = L'\0';
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::_close(descriptor_);
}

// The C runtime opens files shared for reading and writing, so that the
// log's own stream and other writers may hold the file meanwhile; a pipe's
// name is opened without waiting, and then refused as not a regular file.
bool ReadOnlyFile::Open(const char* name) noexcept {
  return Keep(::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

bool ReadOnlyFile::Open(const std::filesystem::path& name) noexcept {
  return Keep(::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

bool ReadOnlyFile::Keep(int descriptor) noexcept {
  if (descriptor_ >= 0) ::_close(descriptor_);
  descriptor_ = -1;
  struct _stat64 status {};
  if (descriptor < 0) return false;
  if (::_fstat64(descriptor, &status) != 0 ||
      (status.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  size_ = std::uint64_t(status.st_size);
  return true;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer,
                                 std::size_t count) noexcept {
  if (::_lseeki64(descriptor_, std::int64_t(offset), SEEK_SET) < 0) return 0;
  std::size_t got = 0;
  while (got < count) {
    const int read =
        ::_read(descriptor_, buffer + got,
                unsigned(std::min<std::size_t>(count - got, INT_MAX)));
    if (read < 0) return 0;
    if (read == 0) break;  // the file has shrunk meanwhile
    got += std::size_t(read);
  }
  return got;
}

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
  if (mode[0] == L'\0') return nullptr;
  return ::_wfopen(name.c_str(), mode);
}

bool CutFile(std::FILE* stream, std::uint64_t size) noexcept {
  const int descriptor = ::_fileno(stream);
  struct _stat64 status {};
  return descriptor >= 0 && ::_fstat64(descriptor, &status) == 0 &&
         (status.st_mode & _S_IFMT) == _S_IFREG &&
         size <= std::uint64_t(status.st_size) &&
         size <= std::uint64_t(LLONG_MAX) &&
         ::_chsize_s(descriptor, static_cast<__int64>(size)) == 0;
}

bool IsTerminal(std::FILE* stream) noexcept {
  return ::_isatty(::_fileno(stream)) != 0;
}

// The C runtime names no block size for a file.
std::size_t StreamBufferSize(std::FILE*) noexcept { return BUFSIZ; }

bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept {
  const wchar_t* wide = name.c_str();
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

namespace {

// A part's name as a path of the platform's kind: a path's narrow text is
// UTF-8 here, a narrow name the C runtime's code page.
std::filesystem::path PartPath(const char* name, bool isPath) {
  return isPath ? std::filesystem::u8path(name) : std::filesystem::path(name);
}

// `error` as a number of <cerrno>, which is what the log reports: the C++
// library may give the system's own codes here.
std::error_code AsErrno(const std::error_code& error) noexcept {
  const std::error_condition condition =
      error.category().default_error_condition(error.value());
  const bool generic = condition.category() == std::generic_category();
  return std::error_code(generic ? condition.value() : EIO,
                         std::generic_category());
}

std::error_code OutOfMemory() noexcept {
  return std::error_code(ENOMEM, std::generic_category());
}

}  // namespace

std::error_code RemovePartFile(const char* name, bool isPath) noexcept {
  std::error_code error;
  try {
    const std::filesystem::path path = PartPath(name, isPath);
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(path, error);
    // Not there, or a folder: nothing of the log's to remove.
    if (status.type() == std::filesystem::file_type::not_found ||
        std::filesystem::is_directory(status)) {
      return std::error_code();
    }
    if (error) return AsErrno(error);
    std::filesystem::remove(path, error);
    return error ? AsErrno(error) : std::error_code();
  } catch (...) {  // for want of memory: left in place
    return OutOfMemory();
  }
}

bool PartFileBytes(const char* name, bool isPath,
                   std::uint64_t& bytes) noexcept {
  std::error_code error;
  try {
    const std::uintmax_t size =
        std::filesystem::file_size(PartPath(name, isPath), error);
    if (error) return false;
    bytes = std::uint64_t(size);
    return true;
  } catch (...) {
    return false;
  }
}

bool PartExists(const char* name, bool isPath) noexcept {
  std::error_code error;
  try {
    return std::filesystem::exists(
        std::filesystem::symlink_status(PartPath(name, isPath), error));
  } catch (...) {
    return false;
  }
}

std::error_code ListPartFolder(const char* folder, bool isPath,
                               void (*visit)(void* context,
                                             std::string_view file),
                               void* context) noexcept {
  std::error_code error;
  try {
    const std::filesystem::path where = *folder != '\0'
                                            ? PartPath(folder, isPath)
                                            : std::filesystem::path(L".");
    for (std::filesystem::directory_iterator entry(where, error), end;
         !error && entry != end; entry.increment(error)) {
      const std::filesystem::path file = entry->path().filename();
      std::string text;
      try {
        text = isPath ? file.u8string() : file.string();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        // A name the code page lacks: no part's narrow name is one.
        continue;
      }
      visit(context, text);
    }
  } catch (...) {  // for want of memory
    return OutOfMemory();
  }
  return error ? AsErrno(error) : std::error_code();
}

std::FILE* OpenPartStream(const char* name, bool isPath,
                          const char* modeText) noexcept {
  try {
    return isPath ? OpenStream(std::filesystem::u8path(name), modeText)
                  : std::fopen(name, modeText);
  } catch (...) {
    return nullptr;
  }
}

// _O_EXCL, not the mode text "x", which an older C runtime would take for
// "wb" and truncate the file.
std::FILE* CreatePartStream(const char* name, bool isPath) noexcept {
  constexpr int kFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
  constexpr int kPermission = _S_IREAD | _S_IWRITE;
  try {
    const std::filesystem::path path = isPath ? PartPath(name, true) : "";
    const int descriptor = isPath ? ::_wopen(path.c_str(), kFlags, kPermission)
                                  : ::_open(name, kFlags, kPermission);
    if (descriptor < 0) return nullptr;
    std::FILE* const stream = ::_fdopen(descriptor, "wb");
    if (stream == nullptr) {
      const int cause = errno;
      ::_close(descriptor);
      // The file is the one just created, and empty.
      if (isPath) {
        ::_wunlink(path.c_str());
      } else {
        ::_unlink(name);
      }
      errno = cause;
    }
    return stream;
  } catch (...) {
    errno = ENOMEM;
    return nullptr;
  }
}

}  // namespace tablelog::detail
