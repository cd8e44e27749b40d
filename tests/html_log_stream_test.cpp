// Logs that write to a stream of the caller's making.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

class StreamTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(StreamTest);

// Opens every stream on one file of its own, whatever name the log asks for,
// and remembers what it was asked.
struct Redirect {
  std::string target;
  std::vector<std::string> asked;

  static std::FILE* Open(const char* fileName, const char* modeText,
                         void* context) {
    auto* redirect = static_cast<Redirect*>(context);
    redirect->asked.push_back(std::string(fileName) + " " + modeText);
    return std::fopen(redirect->target.c_str(), modeText);
  }
};

std::FILE* OpenNothing(const char*, const char*, void*) { return nullptr; }

TEST_P(StreamTest, OpenWritesThroughTheOpenersStream) {
  Redirect redirect{dir.File("elsewhere.htm"), {}};
  log->SetStreamOpener(&Redirect::Open, &redirect);
  ASSERT_TRUE(Open(OpenMode::Overwrite));
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(Open(OpenMode::Append)) << "the same stream target, continued";
  log.reset();
  EXPECT_EQ(redirect.asked,
            (std::vector<std::string>{path + " wb", path + " ab"}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(redirect.target),
            kHeader + kTable + kTrailer + kHeader + kTrailer)
      << "the log closed each stream; Append asks the file system about the "
         "name it was given, which does not exist, so a header follows";
}

// A path reaches the opener as its narrow name (UTF-8 on Windows), at every
// Open, in either form.
TEST_P(StreamTest, OpenerGetsTheNameOfEachPath) {
  Redirect redirect{dir.File("elsewhere.htm"), {}};
  log->SetStreamOpener(&Redirect::Open, &redirect);
  const std::filesystem::path first = dir.Path() / "first.htm";
  const std::filesystem::path second = dir.Path() / "second.htm";
  ASSERT_TRUE(log->Open(first, ThreadSafe(), OpenMode::Overwrite));
  tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
  options.threadSafe = ThreadSafe();
  options.mode = OpenMode::Append;
  ASSERT_TRUE(log->Open(second, options));
  log.reset();
  EXPECT_EQ(redirect.asked, (std::vector<std::string>{
                                first.u8string() + " wb",
                                second.u8string() + " ab",
                            }));
  EXPECT_EQ(ReadFile(redirect.target), kHeader + kTrailer + kHeader + kTrailer);
}

// Append asks the file system about the name it was given: a directory holds
// no document to continue, however many bytes the file system gives its
// size, so the redirected stream gets a header. A file inside gives the
// directory a size of its own on every file system.
TEST_P(StreamTest, AppendOfADirectoryNameWritesTheHeader) {
  Redirect redirect{dir.File("elsewhere.htm"), {}};
  const std::filesystem::path folder = dir.Path() / "folder";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  testsupport::WriteFile((folder / "inside.htm").string(), kHeader);
  log->SetStreamOpener(&Redirect::Open, &redirect);
  ASSERT_TRUE(
      log->Open(folder.string().c_str(), ThreadSafe(), OpenMode::Append));
  ASSERT_TRUE(log->Open(folder, ThreadSafe(), OpenMode::Append));
  log.reset();
  EXPECT_EQ(ReadFile(redirect.target), kHeader + kTrailer + kHeader + kTrailer);
}

TEST_P(StreamTest, NoStreamIsAFileThatCannotBeOpened) {
  log->SetStreamOpener(&OpenNothing);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->WriteRow());
  log->Close();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_P(StreamTest, NullOpenerRestoresFopen) {
  log->SetStreamOpener(&OpenNothing);
  log->SetStreamOpener(nullptr);
  ASSERT_TRUE(Open());
  EXPECT_EQ(Document(), kHeader + kTrailer);
}

TEST_P(StreamTest, UnknownModeAsksTheOpenerForNothing) {
  Redirect redirect{dir.File("elsewhere.htm"), {}};
  log->SetStreamOpener(&Redirect::Open, &redirect);
  EXPECT_FALSE(Open(static_cast<OpenMode>(7)));
  EXPECT_TRUE(redirect.asked.empty());
}

}  // namespace
