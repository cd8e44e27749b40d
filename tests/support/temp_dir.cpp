/*
 * Gives tests scratch directories, a scoped working directory and whole-file reads and writes. The
 * classes acquire in constructors that throw on failure and undo it in destructors that ignore
 * errors, so cleanup cannot hide a test's own result.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() /
                               ("tablelog-test-" + std::to_string(random()));
    // An existing directory of that name yields false, not an exception, so another name is drawn;
    // other errors throw at once.
    if (fs::create_directory(candidate)) {
      path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

CurrentDirectory::CurrentDirectory(const fs::path& directory)
    : previous(fs::current_path()) {
  fs::current_path(directory);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous, ignored);
}

// The member dir is declared before stream, so the directory exists when the file is opened and is
// removed only after the destructor body has closed it.
OutputFile::OutputFile()
    : stream(std::fopen(dir.File("output.txt").c_str(), "w+b")) {
  if (stream == nullptr)
    throw std::runtime_error("cannot create an output file");
}

OutputFile::~OutputFile() { std::fclose(stream); }

std::string OutputFile::Text() const { return ReadStream(stream); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadStream(std::FILE* stream) {
  std::rewind(stream);
  std::string content;
  // An int keeps a 0xFF byte distinct from EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;) content += char(c);
  return content;
}

}  // namespace testsupport
