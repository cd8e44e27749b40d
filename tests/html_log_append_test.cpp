// Append of a document that a crash cut short: what ends it before the new
// run's bytes, which are those of any Append. The cut walk
// (check_cut_documents.py) reads every cut of a document in html5lib; these
// are the bytes of the typical ones.
#include <gtest/gtest.h>

#include <string>

#include "support/log_test.h"

using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class CutDocumentTest : public testsupport::LogTest {
 protected:
  // Continues the file with one table of one row, and returns it.
  std::string Continued(const OpenOptions& options) {
    if (!log->Open(path.c_str(), options) ||
        !log->BeginTable(1, nullptr, 1, 100, TableAlign::Center) ||
        !log->WriteRow({"more"})) {
      return "not continued";
    }
    return Document();
  }
  std::string Continued() {
    OpenOptions options = testsupport::FirstDocumentOptions();
    options.threadSafe = ThreadSafe();
    options.mode = OpenMode::Append;
    return Continued(options);
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(CutDocumentTest);

const std::string kRunRows =
    kTable + "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">more \n" + kTrailer;
const std::string kRowStart = "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">";

TEST_P(CutDocumentTest, EndsWhatTheCutLeftOpen) {
  const std::string table = kHeader + kTable + kRowStart + "first \n";
  const std::string longText(2 * 4096, 'x');
  struct Case {
    const char* where;
    std::string cut;
    std::string end;
  };
  const Case cases[] = {
      {"in a cell", table + kRowStart + "sec", "</TABLE>\n"},
      {"in an entity", table + kRowStart + "a &am", "</TABLE>\n"},
      {"in an attribute value",
       table + "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FF", "\"></TD></TABLE>\n"},
      {"after a row's '<'", table + "<", "</TABLE>\n"},
      {"in a tag's name", table + "<TR ALIGN=\"CENTER\"><T", "></T></TABLE>\n"},
      {"in the caption's font",
       kHeader + kTable + "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">Cap",
       "</TABLE>\n"},
      {"in the separator's <br>", table + "</TABLE><b", "></b>\n"},
      {"in the separator's end tag", table + "</TAB", "></TABLE>\n"},
      {"after the separator's end tag name", table + "</TABLE", ">\n"},
      {"in a table's unquoted border",
       table + "</TABLE><br>\n<TABLE WIDTH=\"100%\" BORDER=", "></TABLE>\n"},
      {"in the title", kHeader.substr(0, kHeader.find("Log")), "</TITLE>\n"},
      {"in the doctype", kHeader.substr(0, 20), ">\n"},
      {"in a comment of a cell's own markup", table + kRowStart + "<!-- note",
       "--></TABLE>\n"},
      {"in a long cell, beyond the bytes read", table + kRowStart + longText,
       "</TABLE>\n"},
      {"in a tag after a long cell",
       table + kRowStart + longText + "<TD BGCOLOR='#F", "'></TD></TABLE>\n"},
      {"after the header", kHeader, ""},
      {"after a separator", table + "</TABLE><br>\n", ""},
      {"in the trailer", table + "\n</TABLE>\n</BO", ">\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    WriteFile(path, c.cut);
    log.emplace();
    EXPECT_EQ(Continued(), c.cut + c.end + kRunRows);
  }
}

// A document that ends with the trailer is continued as it is, even where
// a cell's own markup seems to leave something open before it; so is one
// the log may not read (see html_log_append_posix_test.cpp).
TEST_P(CutDocumentTest, WholeDocumentIsContinuedAsItIs) {
  for (const char* text : {"first", "<!-- note"}) {
    SCOPED_TRACE(text);
    const std::string whole =
        kHeader + kTable + kRowStart + text + " \n" + kTrailer;
    WriteFile(path, whole);
    log.emplace();
    EXPECT_EQ(Continued(), whole + kRunRows);
  }
}

// Tables that stack start an Append run below the document it continues,
// ended or cut.
TEST_P(CutDocumentTest, StackedRunStartsBelowTheDocument) {
  const std::string whole = kHeader + kTable + kTrailer;
  const std::string cut = kHeader + kTable + kRowStart + "cut";
  OpenOptions options = testsupport::FirstDocumentOptions();
  options.threadSafe = ThreadSafe();
  options.mode = OpenMode::Append;
  options.stackTables = true;
  for (const std::string& start : {whole, cut}) {
    WriteFile(path, start);
    log.emplace();
    const std::string end = start == cut ? "</TABLE>\n" : "";
    EXPECT_EQ(Continued(options),
              start + end + "<BR CLEAR=\"ALL\">\n" + kRunRows);
  }
}

}  // namespace
