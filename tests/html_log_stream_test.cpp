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

const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";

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
