// Documents written to a stream the caller keeps: the log writes and flushes
// it but never closes it, and Append asks the stream's own file whether
// there is a document to continue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

class OpenStreamTest : public testsupport::LogTest {
 protected:
  // The first documents' bytes, so that what is tested is the stream's part.
  tablelog::OpenOptions Options(OpenMode mode) const {
    tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
    options.threadSafe = ThreadSafe();
    options.mode = mode;
    return options;
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(OpenStreamTest);

const std::string kTableAndRow =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
    "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">row \n";

bool WriteTableAndRow(HtmlLog& log) {
  return log.BeginTable(1, nullptr, 1, 100, TableAlign::Center) &&
         log.WriteRow({"row"});
}

TEST_P(OpenStreamTest, DocumentReachesTheFileAndTheStreamStaysTheCallers) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(log->OpenStream(stream, Options(OpenMode::Overwrite)));
  ASSERT_TRUE(WriteTableAndRow(*log));
  ASSERT_TRUE(log->Close());
  EXPECT_EQ(ReadFile(path), kHeader + kTableAndRow + kTrailer)
      << "Close flushed the stream";
  log.reset();
  EXPECT_GE(std::fputs("after the log\n", stream), 0);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(ReadFile(path),
            kHeader + kTableAndRow + kTrailer + "after the log\n");
}

// Only Append of a stream whose file holds bytes continues without a
// header; the mode changes nothing else, so Overwrite truncates nothing.
TEST_P(OpenStreamTest, AppendContinuesAStreamWhoseFileHoldsBytes) {
  struct Case {
    const char* before;
    OpenMode mode;
    bool header;
  };
  for (const Case& c : {Case{"earlier\n", OpenMode::Append, false},
                        Case{"", OpenMode::Append, true},
                        Case{"earlier\n", OpenMode::Overwrite, true}}) {
    SCOPED_TRACE(std::string(c.before) + (c.header ? " header" : ""));
    testsupport::WriteFile(path, c.before);
    std::FILE* stream = std::fopen(path.c_str(), "ab");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(log->OpenStream(stream, Options(c.mode)));
    ASSERT_TRUE(WriteTableAndRow(*log));
    ASSERT_TRUE(log->Close());
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(ReadFile(path),
              c.before + (c.header ? kHeader : "") + kTableAndRow + kTrailer);
  }
}

TEST_P(OpenStreamTest, NullStreamChangesNothing) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->OpenStream(nullptr, Options(OpenMode::Overwrite)));
  EXPECT_TRUE(log->WriteRow({"row"})) << "the document and its table go on";
  EXPECT_EQ(Document(), kHeader + kTableAndRow + kTrailer);
}

}  // namespace
