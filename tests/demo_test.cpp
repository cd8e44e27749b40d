// The demonstration script, run in a fresh directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "first_html_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// The tests judge a run by its status, its printed messages and the document left on disk,
// compared with the golden file. The name is relative, so script and tests meet at the same file
// only while the fixture holds the current directory.
const std::string kDocument = "FirstHMLLog.htm";

std::string Golden() {
  return ReadFile(TABLELOG_GOLDEN_DIR "/FirstHMLLog.htm");
}

// Runs the script in the current directory and collects what it prints.
struct ScriptRun {
  int status = 0;
  std::string printed;
};

ScriptRun RunScript() {
  const testsupport::OutputFile messages;
  ScriptRun run;
  run.status = demo::WriteFirstHtmlLog(messages.Stream());
  run.printed = messages.Text();
  return run;
}

class DemoTest : public ::testing::Test {
 protected:
  // Must stay declared before current: members are built in order and destroyed in reverse, so the
  // directory exists before it is entered.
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
  // Longer than the 1601 bytes of the document, so old bytes would remain at its end without
  // truncation.
  testsupport::WriteFile(kDocument, std::string(5000, '#'));
  EXPECT_EQ(RunScript().status, 0);
  const std::string first = ReadFile(kDocument);
  EXPECT_EQ(RunScript().status, 0);
  EXPECT_EQ(ReadFile(kDocument), first);
  EXPECT_EQ(first, Golden());
}

TEST_F(DemoTest, FileThatCannotBeCreatedEndsQuietly) {
  // A directory under the document's name makes opening it for writing fail.
  fs::create_directory(kDocument);
  const ScriptRun run = RunScript();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.printed, "");
  EXPECT_TRUE(fs::is_directory(kDocument));
  EXPECT_EQ(
      std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
