// Append of a document that a crash cut short: what ends it before the new
// run's bytes, which are those of any Append. The cut walk
// (check_cut_documents.py) reads every cut of a document in html5lib; these
// are the bytes of the typical ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::kTrailer;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The forms of Open that name a file: each reads the file's end to mend it.
enum class NamedBy { Narrow, Path, StreamOpener };
constexpr NamedBy kEveryName[] = {NamedBy::Narrow, NamedBy::Path,
                                  NamedBy::StreamOpener};

const char* Describe(NamedBy form) {
  switch (form) {
    case NamedBy::Narrow:
      return "by a narrow name";
    case NamedBy::Path:
      return "by a path";
    case NamedBy::StreamOpener:
      return "through a stream opener";
  }
  return "?";
}

std::FILE* OpenWithFopen(const char* name, const char* mode, void*) {
  return std::fopen(name, mode);
}

class CutDocumentTest : public testsupport::LogTest {
 protected:
  // Continues the file with one table of one row, and returns it.
  std::string Continued(const OpenOptions& options,
                        NamedBy form = NamedBy::Narrow) {
    log.emplace();
    if (form == NamedBy::StreamOpener) log->SetStreamOpener(OpenWithFopen);
    const bool opened = form == NamedBy::Path
                            ? log->Open(std::filesystem::path(path), options)
                            : log->Open(path.c_str(), options);
    if (!opened || !log->BeginTable(1, nullptr, 1, 100, TableAlign::Center) ||
        !log->WriteRow({"more"})) {
      return "not continued";
    }
    return Document();
  }
  std::string Continued(NamedBy form = NamedBy::Narrow) {
    OpenOptions options = testsupport::FirstDocumentOptions();
    options.threadSafe = ThreadSafe();
    options.mode = OpenMode::Append;
    return Continued(options, form);
  }
};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(CutDocumentTest);

const std::string kRunRows =
    kTable + "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">more \n" + kTrailer;
const std::string kRowStart = "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">";

// Each case is continued through every form of Open that names a file.
// The texts of the cells' own markup are those of a log that escapes none.
TEST_P(CutDocumentTest, EndsWhatTheCutLeftOpen) {
  const std::string table = kHeader + kTable + kRowStart + "first \n";
  const std::string cell = table + kRowStart;
  const std::string longText(2 * 4096, 'x');
  struct Case {
    const char* where;
    std::string cut;
    std::string end;
  };
  const Case cases[] = {
      {"in a cell", cell + "sec", "</TABLE>\n"},
      {"in an entity", cell + "a &am", "</TABLE>\n"},
      {"in an attribute value",
       table + "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FF", "\"></TD></TABLE>\n"},
      {"after a row's '<'", table + "<", "</TABLE>\n"},
      {"in a tag's name", table + "<TR ALIGN=\"CENTER\"><T", "></T></TABLE>\n"},
      {"in the caption's font",
       kHeader + kTable + "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">Cap",
       "</TABLE>\n"},
      {"in the separator's <br>", table + "</TABLE><b", "></b>\n"},
      {"after the separator's <br", table + "</TABLE><br", ">\n"},
      {"after a cell's <BR", cell + "two<BR", "></TABLE>\n"},
      {"in the separator's end tag", table + "</TAB", "></TABLE>\n"},
      {"after the separator's end tag name", table + "</TABLE", ">\n"},
      {"in a table's unquoted border",
       table + "</TABLE><br>\n<TABLE WIDTH=\"100%\" BORDER=", "></TABLE>\n"},
      {"in the title", kHeader.substr(0, kHeader.find("Log")), "</TITLE>\n"},
      {"in the doctype", kHeader.substr(0, 20), ">\n"},
      {"in a comment of a cell's own markup", cell + "<!-- note",
       "--></TABLE>\n"},
      {"in a long cell, beyond the bytes read", cell + longText, "</TABLE>\n"},
      {"in a tag after a long cell", cell + longText + "<TD BGCOLOR='#F",
       "'></TD></TABLE>\n"},
      {"after the header", kHeader, ""},
      {"after a separator", table + "</TABLE><br>\n", ""},
      {"in the trailer", table + "\n</TABLE>\n</BO", ">\n"},
      {"after an empty document's trailer",
       kHeader + kTrailer + kTable + kRowStart + "cut", "</TABLE>\n"},
      {"after a style whose end tag is in capitals",
       cell + "<style>p {}</STYLE> text", "</TABLE>\n"},
      {"in a style", cell + "<Style>p {}</styl", "</Style></TABLE>\n"},
      {"in a double-escaped script", cell + "<script><!--<script>x</scr",
       "--></script></TABLE>\n"},
      {"in an svg's CDATA section", cell + "<svg><![CDATA[ x ]]",
       "]]></TABLE>\n"},
      {"in a select's comment, after its title", cell + "<select><title><!-- x",
       "--></select></TABLE>\n"},
      {"in a select outside the table", cell + "</table><select>",
       "</select>\n"},
      {"in a table inside a template", cell + "<template><table><tr><td>x",
       "</template></TABLE>\n"},
      {"in a template inside a select", cell + "<select><template>x",
       "</template></select></TABLE>\n"},
      {"in plaintext, which nothing ends", cell + "<plaintext>x", ""},
  };
  for (const NamedBy form : kEveryName) {
    SCOPED_TRACE(Describe(form));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      WriteFile(path, c.cut);
      EXPECT_EQ(Continued(form), c.cut + c.end + kRunRows);
    }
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
    const std::string end = start == cut ? "</TABLE>\n" : "";
    EXPECT_EQ(Continued(options),
              start + end + "<BR CLEAR=\"ALL\">\n" + kRunRows);
  }
}

}  // namespace

// Where a long text of the document lies, and what ends a cut inside it.
struct LongText {
  const char* where;
  std::string end;
};

// Writes a document whose title, caption or cell is `text`, and returns
// where that text starts in it.
std::size_t WriteWithLongText(const std::string& path, const LongText& place,
                              const std::string& text) {
  HtmlLog log;
  OpenOptions options = testsupport::FirstDocumentOptions();
  const bool inTitle = place.end == "</TITLE>\n";
  const bool inCaption = !inTitle && std::string(place.where) == "caption";
  if (inTitle) options.title = text.c_str();
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(1, inCaption ? text.c_str() : "caption", 1, 100,
                      TableAlign::Center) ||
      !log.WriteRow({inTitle || inCaption ? "cell" : text.c_str()}) ||
      !log.Close()) {
    return std::string::npos;
  }
  return ReadFile(path).find(text);
}

// The bytes of `path` from `offset` on.
std::string ReadFrom(const std::string& path, std::size_t offset) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(std::streamoff(offset));
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whether a cut at `cut`, inside a text that starts at `start` on a line
// from `line` on and ends at `end`, is tried. Texts up to 8 KiB are cut
// everywhere. In longer ones every cut re-reads the text (about 0.4 ms for
// 1 MiB), and cuts differ only in where the mender's blocks of 4 KiB, read
// back from the cut, begin: so are tried those that put a block's start
// within 64 bytes of the text's line, where its tag lies, the last 64, and
// one in 41 besides.
bool Tried(std::size_t cut, std::size_t line, std::size_t end) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t fromLine = (cut - line) % kBlock;
  return end - line <= 2 * kBlock || end - cut < 64 || (end - cut) % 41 == 0 ||
         fromLine < 64 || fromLine >= kBlock - 16;
}

// A crash inside a title, caption or cell longer than the mender's first
// read leaves it only text to see, and every later Append would land in the
// title. Texts of 4 KiB and a byte either side, whose start lies just
// inside or outside that read, and of 1 MiB are cut in their last 8 KiB,
// and each cut is continued by an Append of its own. The file is written
// once and cut back from its end, since Append only adds to it.
TEST(LongTextCutTest, EndsTheTextWhereverItsStartLies) {
  testsupport::TempDir dir;
  const std::string path = dir.File("long.htm");
  const LongText places[] = {
      {"title", "</TITLE>\n"},
      {"caption", "</TABLE>\n"},
      {"cell", "</TABLE>\n"},
  };
  for (const LongText& place : places) {
    for (const std::size_t size : {4095, 4096, 4097, 1 << 20}) {
      SCOPED_TRACE(std::string(place.where) + " of " + std::to_string(size));
      std::string text(size, 'x');
      for (std::size_t i = 7; i < size; i += 13) text[i] = ' ';
      const std::size_t start = WriteWithLongText(path, place, text);
      ASSERT_NE(start, std::string::npos);
      const std::size_t line = ReadFile(path).rfind('\n', start) + 1;
      const std::size_t end = start + size;
      const std::size_t first =
          std::max(start, end - std::min(end, std::size_t{8192}));
      int wrong = 0;
      for (std::size_t cut = end; cut >= first && cut != 0; --cut) {
        if (!Tried(cut, line, end)) continue;
        std::filesystem::resize_file(path, cut);
        OpenOptions options = testsupport::FirstDocumentOptions();
        options.mode = OpenMode::Append;
        HtmlLog log;
        ASSERT_TRUE(log.Open(path.c_str(), options) &&
                    log.BeginTable(1, nullptr, 1, 100, TableAlign::Center) &&
                    log.WriteRow({"more"}) && log.Close());
        const std::string continued = ReadFrom(path, cut);
        if (continued != place.end + kRunRows && ++wrong <= 3) {
          ADD_FAILURE() << "cut at " << cut - start << " of the text: \""
                        << continued.substr(0, 40) << "\"";
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

namespace {

// The frame of a document of OpenOptions' defaults.
const std::string kValidHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<HTML>\n<HEAD>\n"
    " <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
    "charset=UTF-8\">\n"
    " <TITLE>HTML Log</TITLE>\n</HEAD>\n\n"
    "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n";
const std::string kDocumentEnd = "</BODY>\n</HTML>\n";
const std::string kRunStart = "<BR CLEAR=\"ALL\">\n";
const std::string kCrashNote =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\"><TR><TD "
    "BGCOLOR=\"#80FF80\">The run before this one ended without closing its "
    "document.</TD></TR></TABLE>\n";

// A document of valid markup is cut back, not only ended: a closed one to
// inside its body, a crashed one to the end of its last whole row or line,
// and the note of the crash follows what closes it. Each case is continued
// through every form of Open that names a file.
TEST_P(CutDocumentTest, ValidMarkupCutsBackToTheLastWholeRow) {
  const std::string caption =
      "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">Cap</FONT></CAPTION>\n";
  const std::string table =
      kValidHeader + kTable + caption + kRowStart + "first \n";
  const std::string rows = table + kRowStart + "second \n";
  struct Case {
    const char* where;
    std::string cut;
    std::string kept;  // what stays of it
    std::string end;   // what the run writes before its table
  };
  const Case cases[] = {
      {"a closed document", rows + kTrailer, rows + "\n</TABLE>\n", kRunStart},
      {"a crash after the cut of a closed end", rows + "\n</TABLE>\n",
       rows + "\n</TABLE>\n", kRunStart + kCrashNote},
      {"after a whole row", rows, rows, "</TABLE>\n" + kRunStart + kCrashNote},
      {"in a row's cell", rows + kRowStart + "thi", rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in a row's tag name", rows + "<TR ALIGN=\"CENTER\"><T", rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in a row's attribute value", rows + "<TR ALIGN=\"CEN", rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in a row after its cell's <TRACK>, which is no row",
       rows + kRowStart + "<VIDEO><TRACK SRC=\"a.vtt\">cu", rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in a long cell, beyond the bytes read",
       rows + kRowStart + std::string(2 * 4096, 'x'), rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in the separator", rows + "</TABLE><BR CL", rows,
       "</TABLE>\n" + kRunStart + kCrashNote},
      {"in the first row, leaving no row", table.substr(0, table.size() - 4),
       kValidHeader, kRunStart + kCrashNote},
      {"in the caption", kValidHeader + kTable + caption.substr(0, 40),
       kValidHeader, kRunStart + kCrashNote},
      {"in the title", kValidHeader.substr(0, kValidHeader.find("Log")), "",
       kValidHeader + kCrashNote},
  };
  for (const NamedBy form : kEveryName) {
    SCOPED_TRACE(Describe(form));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      WriteFile(path, c.cut);
      OpenOptions options;
      options.threadSafe = ThreadSafe();
      options.mode = OpenMode::Append;
      EXPECT_EQ(Continued(options, form), c.kept + c.end + kRunRows);
    }
  }
}

// Only a document of the log's own is cut back. A file of other bytes, one
// that merely looks like a page or a table, is refused with file_exists and
// keeps every byte; a document of the first documents' dialect, and one cut
// short in its very first line, are the log's own and are continued.
TEST_P(CutDocumentTest, AppendCutsOnlyADocumentOfItsOwn) {
  const std::string kClassic = kHeader + kTable + kRowStart + "one \n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string continued;  // empty: refused
  };
  const Case cases[] = {
      {"text", "first note\nsecond note\n", ""},
      {"JSON", "{\"rows\": [1, 2, 3]}\n", ""},
      {"binary data",
       std::string("\x7F"
                   "ELF\0\x01\xFF\n\0\0<TR>",
                   13),
       ""},
      {"text after a byte order mark", "\xEF\xBB\xBF  notes\n", ""},
      {"a page",
       "<!DOCTYPE html>\n<html><head><title>t</title></head>"
       "<body><p>text</p></body></html>\n",
       ""},
      {"a page that holds a table",
       "<HTML><BODY><TABLE><TR><TD>a</TD></TR>\n<TR><TD>b</TD></TR>\n", ""},
      {"a page with the log's first line only",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
       "<html lang=\"en\"><body><table><tr><td>a</td></tr>\n",
       ""},
      {"a document of the first documents' dialect", kClassic,
       kClassic + "</TABLE>\n" + kRunStart + kCrashNote + kRunRows},
      {"a document cut in its first line", kValidHeader.substr(0, 30),
       kValidHeader + kCrashNote + kRunRows},
      {"a document after blank lines", "\n\n" + kValidHeader + kTable,
       "\n\n" + kValidHeader + kRunStart + kCrashNote + kRunRows},
  };
  for (const NamedBy form : kEveryName) {
    SCOPED_TRACE(Describe(form));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile(path, c.bytes);
      OpenOptions options;
      options.threadSafe = ThreadSafe();
      options.mode = OpenMode::Append;
      if (!c.continued.empty()) {
        EXPECT_EQ(Continued(options, form), c.continued);
        continue;
      }
      EXPECT_EQ(Continued(options, form), "not continued");
      EXPECT_EQ(log->Error(), std::errc::file_exists);
      EXPECT_FALSE(log->Close());
      EXPECT_EQ(ReadFile(path), c.bytes);
    }
  }
}

// OpenStream has no file to cut: a closed document is continued after its
// end, as the first documents are.
TEST_P(CutDocumentTest, OpenStreamContinuesAClosedDocumentAsItStands) {
  const std::string closed =
      kValidHeader + kTable + kRowStart + "one \n" + kTrailer;
  WriteFile(path, closed);
  {
    std::FILE* stream = std::fopen(path.c_str(), "ab");
    ASSERT_NE(stream, nullptr);
    HtmlLog log;
    OpenOptions options;
    options.mode = OpenMode::Append;
    ASSERT_TRUE(log.OpenStream(stream, options));
    ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({"more"}));
    ASSERT_TRUE(log.Close());
    std::fclose(stream);
  }
  EXPECT_EQ(ReadFile(path), closed + kRunStart + kRunRows);
}

}  // namespace
