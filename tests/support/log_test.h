#ifndef TABLELOG_TESTS_SUPPORT_LOG_TEST_H_
#define TABLELOG_TESTS_SUPPORT_LOG_TEST_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tablelog/html_log.h"
#include "temp_dir.h"

namespace testsupport {

// The frame of a document opened with the default title and colours.
inline const std::string kHeader =
    "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n"
    "<HTML>\n"
    "<HEAD>\n"
    " <TITLE>HTML Log</TITLE>\n"
    "</HEAD>\n"
    "\n"
    "<BODY BACKCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n";
inline const std::string kTrailer = "\n</TABLE>\n</BODY>\n</HTML>\n";
// The opening of a table begun with a border of 1, 100% wide and centred.
inline const std::string kTable =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";

// Options that write what the positional Open writes: every setting that
// is on by default turned off.
inline tablelog::OpenOptions FirstDocumentOptions() {
  tablelog::OpenOptions options;
  options.declareUtf8 = false;
  options.escapeTexts = false;
  options.pageColors = false;
  options.stackTables = false;
  options.validMarkup = false;
  options.alignNumbers = false;
  return options;
}

// A log writing to a file in a fresh directory, run once without locking and
// once thread-safe: both must write the same bytes.
class LogTest : public ::testing::TestWithParam<bool> {
 protected:
  bool ThreadSafe() const { return GetParam(); }

  bool Open(tablelog::OpenMode mode = tablelog::OpenMode::Overwrite) {
    return log->Open(path.c_str(), ThreadSafe(), mode);
  }

  // Destroys the log, which ends the document and closes the file, and
  // returns what the file holds.
  std::string Document() {
    log.reset();
    return ReadFile(path);
  }

  TempDir dir;
  const std::string path = dir.File("log.htm");
  std::optional<tablelog::HtmlLog> log{std::in_place};
};

inline std::string LockingName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "ThreadSafe" : "Unlocked";
}

}  // namespace testsupport

#define TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(suite)            \
  INSTANTIATE_TEST_SUITE_P(Locking, suite, ::testing::Bool(), \
                           testsupport::LockingName)

#endif  // TABLELOG_TESTS_SUPPORT_LOG_TEST_H_
