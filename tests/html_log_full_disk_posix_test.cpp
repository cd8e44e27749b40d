// A real small file system that fills up and then gets room again: no call
// reports bytes written that the file lost, Close reports the loss, and the
// file holds the document up to the failure and nothing after it. Needs
// root to mount a tmpfs; skipped otherwise, unless TABLELOG_REQUIRE_TMPFS=1
// makes it required.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/log_test.h"
#include "support/small_file_system.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::ReadFile;

using testsupport::SmallFileSystem;

namespace {

// Builds the bytes expected for row i, so the test can grow the expected document beside the log's
// own output. Row 3, for example, has the odd background, the text 3 and then 100 x's. The log
// writes rows until the small file system refuses one, and what the file holds is then compared
// with these rows.
std::string Row(int i) {
  const char* colour = i % 2 != 0 ? "#F0F0F0" : "#FFFFFF";
  return std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"") + colour + "\">" +
         std::to_string(i) + "<TD BGCOLOR=\"" + colour + "\">" +
         std::string(100, 'x') + " \n";
}

class FullDiskTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Only the exact value 1 makes the test required, which turns each skip below into a failure.
    const bool required =
        std::getenv("TABLELOG_REQUIRE_TMPFS") != nullptr &&
        std::string(std::getenv("TABLELOG_REQUIRE_TMPFS")) == "1";
    // FAIL and GTEST_SKIP both return from SetUp, and googletest then does not run the test body.
    if (::geteuid() != 0) {
      if (required) FAIL() << "mounting a tmpfs needs root";
      GTEST_SKIP() << "mounting a tmpfs needs root; run as root to test a "
                      "real full file system";
    }
    disk.emplace(dir.Path());
    if (!disk->Mounted()) {
      if (required) FAIL() << "cannot mount a tmpfs: " << disk->Error();
      GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->Error();
    }
  }
  bool AutoFlush() const { return GetParam(); }

  // Members are destroyed in reverse order, so disk goes before dir, the folder it is mounted on.
  // Keep this order.
  testsupport::TempDir dir;
  std::optional<SmallFileSystem> disk;
};

INSTANTIATE_TEST_SUITE_P(Flushing, FullDiskTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "AutoFlush" : "Buffered";
                         });

TEST_P(FullDiskTest, FillsThenFreesWithoutLosingAReportedRow) {
  const std::string path = dir.File("log.htm");
  const std::string filler = dir.File("filler");
  // Takes up space before the log starts, so that removing it later makes room again.
  testsupport::WriteFile(filler, std::string(4096, 'f'));

  HtmlLog log;
  log.SetAutoFlush(AutoFlush());
  ASSERT_TRUE(log.Open(path.c_str(), false, OpenMode::Overwrite));
  ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  std::string document = testsupport::kHeader +
                         "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                         "ALIGN=\"CENTER\">\n";
  int reported = 0;
  // A row takes at least 166 bytes, so 1000 rows come to about 168 kB, more than the file system
  // is expected to hold.
  for (int i = 0; i < 1000; ++i) {
    // Stopping at the first refusal makes reported the number of the refused row: if row 40 fails,
    // document holds rows 0 to 39.
    if (!log.WriteRow({std::to_string(i), std::string(100, 'x')})) break;
    document += Row(i);
    ++reported;
  }
  ASSERT_LT(reported, 1000) << "the file system never filled up";
  // Without auto-flush the refused row was only the first to meet the failure, and Flush must
  // report it as well.
  if (!AutoFlush()) {
    EXPECT_FALSE(log.Flush());
  }
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);

  // Room again: still nothing is written or reported written.
  std::filesystem::remove(filler);
  // There is room now, but a row written after lost bytes would leave a gap in the document.
  EXPECT_FALSE(log.WriteRow({"late", "row"}));
  EXPECT_FALSE(log.Flush());
  EXPECT_FALSE(log.Close()) << "the document did not reach the file";
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device)
      << "the first failure's cause";

  const std::string written = ReadFile(path);
  // The refused row may be in the file in part, but not whole.
  ASSERT_LT(written.size(), document.size() + Row(reported).size());
  EXPECT_EQ(written, (document + Row(reported)).substr(0, written.size()))
      << "the file holds the document up to the failure, nothing after it";
  // Checked only here because a buffered row counts as written while still in memory, so that file
  // may rightly be shorter.
  if (AutoFlush()) {
    EXPECT_GE(written.size(), document.size())
        << "every row reported written reached the file";
  }
}

}  // namespace
