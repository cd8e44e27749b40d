#ifndef TABLELOG_TESTS_SUPPORT_TEMP_DIR_H_
#define TABLELOG_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty directory that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }
  std::string File(const std::string& name) const {
    return (path / name).string();
  }

 private:
  std::filesystem::path path;
};

// Makes a directory current for a scope and restores the previous one.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous;
};

// A stream for code under test to print to, backed by a file in a directory
// of its own. Not std::tmpfile: the Windows C runtime creates that in the
// root of the drive, which needs administrator rights.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Stream() const { return stream; }
  // Everything printed so far.
  std::string Text() const;

 private:
  TempDir dir;
  std::FILE* stream;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Everything a stream holds, from its beginning.
std::string ReadStream(std::FILE* stream);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_TEMP_DIR_H_
