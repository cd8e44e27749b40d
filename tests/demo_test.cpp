// The demonstration script, run in a fresh directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "first_html_log.h"
#include "support/failing_allocator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const std::string kDocument = "FirstHMLLog.htm";

std::string Golden() {
  return ReadFile(TABLELOG_GOLDEN_DIR "/FirstHMLLog.htm");
}

// Runs the script in the current directory and collects what it prints.
struct ScriptRun {
  int status = 0;
  std::string printed;
  bool allocationFailed = false;
};

ScriptRun RunScript(long failAllocation = -1) {
  // The messages go to a file of our own, not std::tmpfile: the Windows C
  // runtime creates that in the root of the drive, which needs administrator
  // rights.
  const testsupport::TempDir messageDir;
  const std::string messagePath = messageDir.File("messages.txt");
  ScriptRun run;
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> messages(
        std::fopen(messagePath.c_str(), "wb"), &std::fclose);
    if (!messages) {
      ADD_FAILURE() << "cannot create " << messagePath;
      return run;
    }
    testsupport::AllocationFailure failure(failAllocation);
    run.status = demo::WriteFirstHtmlLog(messages.get());
    run.allocationFailed = failure.Triggered();
  }
  run.printed = ReadFile(messagePath);
  return run;
}

class DemoTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::CurrentDirectory current{dir.Path()};
};

TEST_F(DemoTest, WritesTheSampleDocument) {
  ASSERT_EQ(Golden().size(), 1601u);
  const ScriptRun run = RunScript();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(ReadFile(kDocument), Golden());
}

TEST_F(DemoTest, RerunTruncatesAndRepeatsTheDocument) {
  testsupport::WriteFile(kDocument, std::string(5000, '#'));
  EXPECT_EQ(RunScript().status, 0);
  const std::string first = ReadFile(kDocument);
  EXPECT_EQ(RunScript().status, 0);
  EXPECT_EQ(ReadFile(kDocument), first);
  EXPECT_EQ(first, Golden());
}

TEST_F(DemoTest, FileThatCannotBeCreatedEndsQuietly) {
  fs::create_directory(kDocument);
  const ScriptRun run = RunScript();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.printed, "");
  EXPECT_TRUE(fs::is_directory(kDocument));
  EXPECT_EQ(
      std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Walks a failure over every allocation of the script. Where a table cannot
// be begun the script reports it and the document ends before that table;
// everywhere else it ends quietly.
TEST_F(DemoTest, TableThatCannotBeBegunIsReported) {
  const std::string golden = Golden();
  const std::string trailer = "\n</TABLE>\n</BODY>\n</HTML>\n";
  const std::string separator = "</TABLE><br>\n";
  const std::string endedBeforeTable[] = {
      golden.substr(0, golden.find("<TABLE")) + trailer,
      golden.substr(0, golden.find(separator) + separator.size()) + trailer,
  };
  std::size_t reported = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    fs::remove(kDocument);
    const ScriptRun run = RunScript(n);
    if (run.status == -1) {
      EXPECT_EQ(run.printed, "Failed to create log\n");
      ASSERT_LT(reported, std::size(endedBeforeTable));
      EXPECT_EQ(ReadFile(kDocument), endedBeforeTable[reported++]);
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.printed, "");
      if (fs::exists(kDocument)) {
        EXPECT_EQ(ReadFile(kDocument), golden);
      }
    }
    if (!run.allocationFailed) {
      EXPECT_EQ(ReadFile(kDocument), golden);
      break;  // every allocation has been walked
    }
    ASSERT_LT(n, 1000);
  }
  EXPECT_EQ(reported, 2u) << "one for each table";
}

}  // namespace
