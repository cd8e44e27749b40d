// Close releases the file: the finished document can be renamed and removed
// while the log object lives on, even where an open file cannot be (Windows,
// and Wine, which runs this suite for the windows presets).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/log_test.h"

using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;
using testsupport::ReadFile;

namespace {

class CloseTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(CloseTest);

const std::string kTableAndRow =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n"
    "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">report \n";

TEST_P(CloseTest, ClosedFileIsRenamedAndRemovedWhileTheLogLives) {
  const std::string rotated = dir.File("rotated.htm");
  for (int report = 0; report < 2; ++report) {
    SCOPED_TRACE(report);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    ASSERT_TRUE(log->WriteRow({"report"}));
    ASSERT_TRUE(log->Close());

    std::error_code error;
    std::filesystem::rename(path, rotated, error);
    ASSERT_FALSE(error) << "rename: " << error.message();
    EXPECT_EQ(ReadFile(rotated), kHeader + kTableAndRow + kTrailer);
    EXPECT_TRUE(std::filesystem::remove(rotated, error))
        << "remove: " << error.message();
  }
}

}  // namespace
