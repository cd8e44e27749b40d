// The demonstration script when memory runs out.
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
using testsupport::AllocationFailure;
using testsupport::ReadFile;

const std::string kDocument = "FirstHMLLog.htm";

struct ScriptRun {
  int status = 0;
  std::string printed;
  bool allocationFailed = false;
  long leakedBlocks = 0;
};

// Runs the script in the current directory with allocation `failAllocation`
// failing, and collects what it prints and what it leaves allocated.
ScriptRun RunScript(long failAllocation) {
  const testsupport::OutputFile messages;
  ScriptRun run;
  const long blocks = AllocationFailure::LiveBlocks();
  {
    AllocationFailure failure(failAllocation);
    run.status = demo::WriteFirstHtmlLog(messages.Stream());
    run.allocationFailed = failure.Triggered();
  }
  run.leakedBlocks = AllocationFailure::LiveBlocks() - blocks;
  run.printed = messages.Text();
  return run;
}

// Walks a failure over every allocation of the script. Where a table cannot
// be begun the script reports it and the document ends before that table;
// everywhere else it ends quietly.
TEST(DemoAllocation, TableThatCannotBeBegunIsReported) {
  testsupport::TempDir dir;
  testsupport::CurrentDirectory current{dir.Path()};
  const std::string golden = ReadFile(TABLELOG_GOLDEN_DIR "/FirstHMLLog.htm");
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
    EXPECT_EQ(run.leakedBlocks, 0);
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
