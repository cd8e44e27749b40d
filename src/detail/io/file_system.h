#ifndef TABLELOG_DETAIL_IO_FILE_SYSTEM_H_
#define TABLELOG_DETAIL_IO_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "detail/text/text_buffer.h"

// What the log asks of the platform's file system. Each platform has its own
// source file; the build picks one.
namespace tablelog::detail {

// The cause errno holds of a call that failed, io_error where it holds
// none: errno is cleared before each call whose failure it explains, so a
// stale value is never taken for the cause.
inline std::error_code LastError() noexcept {
  const int number = errno;
  return std::error_code(number != 0 ? number : int(std::errc::io_error),
                         std::generic_category());
}

// True when `name` names an existing file that holds at least one byte. It
// asks the file system about the name and opens nothing, so it neither
// blocks on a FIFO nor needs a descriptor or read permission. A name that
// is missing, empty, or not a regular file (a FIFO, a terminal) is false.
bool HoldsBytes(const char* name) noexcept;
bool HoldsBytes(const std::filesystem::path& name) noexcept;
// The same for the file behind an open stream, asked through its descriptor.
// A stream without one (a memory stream, one of custom functions) is false.
bool HoldsBytes(std::FILE* stream) noexcept;

// A regular file opened for reading only, to read a document's bytes where
// it is continued. It is opened without blocking, so that a FIFO put in its
// place is not waited for, and only a regular file is kept open; its size is
// taken when it is opened.
class ReadOnlyFile {
 public:
  ReadOnlyFile() noexcept = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False when the file cannot be read: missing, not a regular file, not
  // readable by this process, or no descriptor left.
  bool Open(const char* name) noexcept;
  bool Open(const std::filesystem::path& name) noexcept;

  std::uint64_t Size() const noexcept { return size_; }
  // Reads up to `count` bytes from `offset` into `buffer`: how many it read,
  // fewer where the file has shrunk, 0 on a failure.
  std::size_t ReadAt(std::uint64_t offset, char* buffer,
                     std::size_t count) noexcept;

 private:
  // Keeps `descriptor` if it is a regular file's, else closes it.
  bool Keep(int descriptor) noexcept;

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

// fopen for a path of the platform's own kind: on Windows the wide name,
// so that any Unicode name can be opened.
std::FILE* OpenStream(const std::filesystem::path& name,
                      const char* modeText) noexcept;

// Cuts the regular file behind `stream`, through its descriptor, back to
// its first `size` bytes. False for a stream without a descriptor, or one
// whose file cannot be cut.
bool CutFile(std::FILE* stream, std::uint64_t size) noexcept;

// Whether `stream` writes to a terminal, whose reader expects each line as
// soon as it ends.
bool IsTerminal(std::FILE* stream) noexcept;

// The buffer the C library gives `stream` when it buffers fully: the size of
// a block of the file behind it, or BUFSIZ where the platform tells none.
std::size_t StreamBufferSize(std::FILE* stream) noexcept;

// The files of a document's parts, by their narrow names: `isPath` for the
// narrow text of a path (its own bytes, or UTF-8 on Windows), which is then
// taken as the platform's own kind of path. Here, not beside the parts'
// names, so that no inline function of std::filesystem is compiled into
// the library on a platform whose shared library would export it.
//
// Removes the file `name`, never a folder. No error when there is no file
// of that name (none, or gone meanwhile) or it is a folder, none of the
// log's; otherwise the cause when the file stays.
std::error_code RemovePartFile(const char* name, bool isPath) noexcept;
// The size of the regular file `name`; false when it cannot be had.
bool PartFileBytes(const char* name, bool isPath,
                   std::uint64_t& bytes) noexcept;
// Whether anything has the name `name`: a file, a folder, a link.
bool PartExists(const char* name, bool isPath) noexcept;
// Calls visit(context, file) with the name of each entry of `folder` (empty:
// the current folder), as narrow text. The cause when the folder cannot be
// listed to its end (opened or read), for want of memory included; the
// entries visited until then may be only some of them.
std::error_code ListPartFolder(const char* folder, bool isPath,
                               void (*visit)(void* context,
                                             std::string_view file),
                               void* context) noexcept;
// fopen of the narrow text of a path, as OpenStream opens a path.
std::FILE* OpenPartStream(const char* name, bool isPath,
                          const char* modeText) noexcept;
// A stream that writes the file `name`, which it creates: null, with errno
// EEXIST, where anything of that name exists already, which is left as it
// is. Opened as fopen opens for "wb" otherwise.
std::FILE* CreatePartStream(const char* name, bool isPath) noexcept;

// The narrow text of `name` that stream openers are given: the path's own
// bytes, or on Windows its UTF-8 form. False when it cannot be had.
bool NarrowName(const std::filesystem::path& name, TextBuffer& out) noexcept;

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_IO_FILE_SYSTEM_H_
