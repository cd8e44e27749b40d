// Every call that returns false names its cause: invalid_argument for its
// arguments, operation_not_permitted for the log's state. A refusal writes
// nothing and changes nothing, so the next call that passes its checks
// succeeds and writes as if the refused one had never been made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "support/log_test.h"

using tablelog::CellAlign;
using tablelog::CellFont;
using tablelog::ColumnStyle;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::ReadFile;

namespace {

// Where a case finds the log before its refused call.
enum class Start {
  New,        // never opened
  Closed,     // a document written and closed
  MovedFrom,  // its open document moved to another log
  NoTable,    // open, before any table
  Table,      // open, with a table of two columns
};

// `start` is used twice in a run: Prepare brings the log there before `call`, and NextCall picks
// from it what must still work afterwards. `call` has to return false, with `cause` in the log's
// Error().
struct Case {
  const char* what;
  Start start;
  std::function<bool(HtmlLog&)> call;
  std::errc cause;
};

constexpr auto kArgument = std::errc::invalid_argument;
constexpr auto kState = std::errc::operation_not_permitted;

// The font lives on this stack frame, which is long enough because WriteRow returns before it
// goes. The table of refusals expects false here, while the positional document below accepts the
// same kind of values.
bool WriteFont(HtmlLog& log, std::uint32_t color, int size) {
  const CellFont font(color, size);
  return log.WriteRow(&font);
}

// Two texts fit the two columns that Prepare gives a Start::Table log, so the style is the only
// thing left to refuse.
bool WriteStyled(HtmlLog& log, const RowStyle& style) {
  return log.WriteRow({"a", "b"}, style);
}

RowStyle Highlight(std::uint32_t color) {
  RowStyle style;
  style.highlight = color;
  return style;
}

// The style keeps the address of `font`, not a copy, so the font must outlive every use of the
// style. The callers pass constants of namespace scope.
RowStyle Font(const CellFont& font) {
  RowStyle style;
  style.font = &font;
  return style;
}

// 0x1000000 is one more than 0xFFFFFF, the largest colour of six digits. Each of these fonts has
// one value out of range and the other acceptable, so a refusal can only come from the value under
// test.
const CellFont kWideColor(0x1000000, 3);
const CellFont kSize99(0x000000, 99);
const CellFont kSize0(0x000000, 0);
const CellFont kSizeMinus5(0x000000, -5);

// A case should have one reason to be refused. The kState cases pass arguments that would do on a
// ready log, and the kArgument cases start from an open table, except the one that opens a new
// log. When adding a case, keep the other condition satisfied, or the cause it checks becomes
// ambiguous.
const Case kCases[] = {
    {"WriteRow on a new log", Start::New,
     [](HtmlLog& log) { return log.WriteRow(); }, kState},
    {"WriteRow of texts on a closed log", Start::Closed,
     [](HtmlLog& log) { return log.WriteRow({"a"}); }, kState},
    {"SetColumnText on a closed log", Start::Closed,
     [](HtmlLog& log) { return log.SetColumnText(0, "a"); }, kState},
    {"BeginTable on a closed log", Start::Closed,
     [](HtmlLog& log) {
       return log.BeginTable(1, nullptr, 1, 100, TableAlign::Left);
     },
     kState},
    {"Flush on a closed log", Start::Closed,
     [](HtmlLog& log) { return log.Flush(); }, kState},
    {"Close twice", Start::Closed, [](HtmlLog& log) { return log.Close(); },
     kState},
    {"WriteRow on a moved-from log", Start::MovedFrom,
     [](HtmlLog& log) { return log.WriteRow({"a"}); }, kState},
    {"BeginTable on a moved-from log", Start::MovedFrom,
     [](HtmlLog& log) {
       return log.BeginTable(1, nullptr, 1, 100, TableAlign::Left);
     },
     kState},
    {"Close on a moved-from log", Start::MovedFrom,
     [](HtmlLog& log) { return log.Close(); }, kState},
    {"WriteRow before any table", Start::NoTable,
     [](HtmlLog& log) { return log.WriteRow(); }, kState},
    {"WriteRow of texts before any table", Start::NoTable,
     [](HtmlLog& log) { return log.WriteRow({"a"}); }, kState},
    {"SetColumnText before any table", Start::NoTable,
     [](HtmlLog& log) { return log.SetColumnText(0, "a"); }, kState},
    {"SetColumnWidth before any table", Start::NoTable,
     [](HtmlLog& log) { return log.SetColumnWidth(0, 10, true); }, kState},
    {"BeginTable of 0 columns", Start::Table,
     [](HtmlLog& log) {
       // The table of two columns must still be current after this: NextCall writes a row of two
       // texts without beginning another table.
       return log.BeginTable(0, nullptr, 1, 100, TableAlign::Left);
     },
     kArgument},
    {"BeginTable of -1 columns", Start::Table,
     [](HtmlLog& log) {
       return log.BeginTable(-1, nullptr, 1, 100, TableAlign::Left);
     },
     kArgument},
    {"BeginTable 250 percent wide", Start::Table,
     [](HtmlLog& log) {
       // The same width is accepted in a document opened with the positional Open, as the last
       // test shows; here the log was opened with OpenOptions.
       return log.BeginTable(1, nullptr, 1, 250, TableAlign::Left);
     },
     kArgument},
    {"BeginTable of border -3", Start::Table,
     [](HtmlLog& log) {
       return log.BeginTable(1, nullptr, -3, 100, TableAlign::Left);
     },
     kArgument},
    {"BeginTable aligned 7", Start::Table,
     [](HtmlLog& log) {
       return log.BeginTable(1, nullptr, 1, 100, TableAlign(7));
     },
     kArgument},
    {"SetColumnAlign 9", Start::Table,
     [](HtmlLog& log) { return log.SetColumnAlign(0, CellAlign(9)); },
     kArgument},
    {"SetColumnStyle 5", Start::Table,
     [](HtmlLog& log) { return log.SetColumnStyle(0, ColumnStyle(5)); },
     kArgument},
    {"SetColumnText of column 5", Start::Table,
     [](HtmlLog& log) { return log.SetColumnText(5, "a"); }, kArgument},
    {"SetColumnText of a null text", Start::Table,
     [](HtmlLog& log) {
       // The cast gives the null the type of a C string, so the choice of overload doesn't hang on
       // how a bare nullptr converts.
       return log.SetColumnText(0, static_cast<const char*>(nullptr));
     },
     kArgument},
    {"SetColumnWidth of 150 percent", Start::Table,
     [](HtmlLog& log) { return log.SetColumnWidth(0, 150, false); }, kArgument},
    {"SetColumnWidth of column 5", Start::Table,
     [](HtmlLog& log) { return log.SetColumnWidth(5, 10, true); }, kArgument},
    {"3 cells in 2 columns", Start::Table,
     [](HtmlLog& log) {
       return log.WriteRow({"a", "b", "c"});
     },
     kArgument},
    {"a spanning row of 2 cells", Start::Table,
     [](HtmlLog& log) {
       // The same two texts in a row of the default kind fit this table, so it is the Span kind
       // that makes them too many.
       RowStyle span;
       span.kind = RowKind::Span;
       return log.WriteRow({"a", "b"}, span);
     },
     kArgument},
    {"a null cell", Start::Table,
     [](HtmlLog& log) {
       // The good text comes first on purpose: if the row were written cell by cell before the
       // null was noticed, "a" would show up when the files are compared.
       return log.WriteRow({"a", static_cast<const char*>(nullptr)});
     },
     kArgument},
    {"a null array of 2 texts", Start::Table,
     [](HtmlLog& log) {
       return log.WriteRow(static_cast<const std::string_view*>(nullptr), 2);
     },
     kArgument},
    {"a font colour of seven digits", Start::Table,
     [](HtmlLog& log) { return WriteFont(log, 0x1000000, 3); }, kArgument},
    {"a font of size 99", Start::Table,
     [](HtmlLog& log) { return WriteFont(log, 0, 99); }, kArgument},
    {"a font of size 0", Start::Table,
     [](HtmlLog& log) { return WriteFont(log, 0, 0); }, kArgument},
    {"a font of size -5", Start::Table,
     [](HtmlLog& log) { return WriteFont(log, 0, -5); }, kArgument},
    {"texts in a font colour of seven digits", Start::Table,
     [](HtmlLog& log) { return WriteStyled(log, Font(kWideColor)); },
     kArgument},
    {"texts in a font of size 99", Start::Table,
     [](HtmlLog& log) { return WriteStyled(log, Font(kSize99)); }, kArgument},
    {"texts in a font of size 0", Start::Table,
     [](HtmlLog& log) { return WriteStyled(log, Font(kSize0)); }, kArgument},
    {"texts in a font of size -5", Start::Table,
     [](HtmlLog& log) { return WriteStyled(log, Font(kSizeMinus5)); },
     kArgument},
    {"texts in a highlight of seven digits", Start::Table,
     [](HtmlLog& log) { return WriteStyled(log, Highlight(0x1000000)); },
     kArgument},
    {"HighlightNextRow(0xFFFFFFFF)", Start::Table,
     [](HtmlLog& log) { return log.HighlightNextRow(0xFFFFFFFF); }, kArgument},
    {"Open of a null name", Start::Table,
     [](HtmlLog& log) {
       // The log already has a document open here. A refused Open must leave that document and its
       // table in use, since NextCall goes on writing to them without another Open.
       return log.Open(static_cast<const char*>(nullptr), OpenOptions());
     },
     kArgument},
    {"Open of an unknown mode", Start::Table,
     [](HtmlLog& log) {
       OpenOptions options;
       options.mode = OpenMode(2);
       return log.Open("other.htm", options);
     },
     kArgument},
    {"Open of a background of seven digits", Start::Table,
     [](HtmlLog& log) {
       // The background is the only bad value, and the name is a good one. If the file were
       // created before the options were checked, other.htm would appear in Files() and the two
       // runs would differ.
       OpenOptions options;
       options.backColor = 0x1000000;
       return log.Open("other.htm", options);
     },
     kArgument},
    {"Open of a background of seven digits on a new log", Start::New,
     [](HtmlLog& log) {
       OpenOptions options;
       options.backColor = 0x1000000;
       return log.Open("other.htm", options);
     },
     kArgument},
    {"OpenStream of a null stream", Start::Table,
     [](HtmlLog& log) { return log.OpenStream(nullptr, OpenOptions()); },
     kArgument},
};

// The parameter is OpenOptions::threadSafe, so every test here runs once with the log's locking
// and once without it.
class RefusalTest : public ::testing::TestWithParam<bool> {
 protected:
  OpenOptions Options() const {
    OpenOptions options;
    options.threadSafe = GetParam();
    return options;
  }

  // Brings `log` to `start`, with `other` to take a moved document.
  void Prepare(Start start, HtmlLog& log, HtmlLog& other) {
    // This has to come before the Open below, because a new log is one that was never opened.
    if (start == Start::New) return;
    ASSERT_TRUE(log.Open(dir.File("log.htm"), Options()));
    switch (start) {
      case Start::Closed:
        ASSERT_TRUE(log.BeginTable(1, "first", 1, 100, TableAlign::Left));
        ASSERT_TRUE(log.WriteRow({"first"}));
        ASSERT_TRUE(log.Close());
        return;
      case Start::MovedFrom:
        // `other` now owns the open document and keeps it open while NextCall opens next.htm on
        // `log`. Run destroys both logs before it reads the files.
        other = std::move(log);
        return;
      case Start::Table:
        // Two columns, both with texts of their own, give the later rows something to reveal.
        // NextCall sets only column 0, so a refused call that disturbed what the log holds for
        // column 1 would show in the next row.
        ASSERT_TRUE(log.BeginTable(2, "caption", 1, 100, TableAlign::Left));
        ASSERT_TRUE(log.SetColumnText(0, "zero"));
        ASSERT_TRUE(log.SetColumnText(1, "one"));
        ASSERT_TRUE(log.WriteRow());
        return;
      // Start::NoTable ends here, with the document open and no table begun.
      default:
        return;
    }
  }

  // The call after the refused one: what a log in `start` may do next,
  // and it writes.
  bool NextCall(Start start, HtmlLog& log) {
    switch (start) {
      case Start::New:
      case Start::Closed:
      case Start::MovedFrom:
        // These logs have no document, so the next call needs a whole one. It goes to next.htm,
        // which leaves the log.htm written by Prepare as it was for the comparison.
        return log.Open(dir.File("next.htm"), Options()) &&
               log.BeginTable(1, nullptr, 1, 100, TableAlign::Left) &&
               log.WriteRow({"next"});
      case Start::NoTable:
        return log.BeginTable(1, nullptr, 1, 100, TableAlign::Left) &&
               log.WriteRow({"next"});
      case Start::Table:
        // No BeginTable here, so this succeeds only if the refused call left the table in place.
        // The first row uses the stored column texts, the second takes its own.
        return log.SetColumnText(0, "next") && log.WriteRow() &&
               log.WriteRow({"next", "row"});
    }
    return false;
  }

  // Every file of the directory, once every log is gone.
  std::map<std::string, std::string> Files() const {
    // Keyed by file name, so the unspecified order of directory iteration doesn't matter and a
    // file that only one run creates makes the maps unequal.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
  }

  // Runs `c`, or with `refuse` false only its start and its next call, and
  // returns what the files hold then.
  std::map<std::string, std::string> Run(const Case& c, bool refuse) {
    // Both runs of every case share one directory, so it is emptied first; a leftover next.htm
    // would pass for this run's output.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::remove(entry.path());
    }
    {
      // The inner scope ends the logs' lives before Files() reads, so that both runs are compared
      // as finished documents.
      HtmlLog other;
      HtmlLog log;
      Prepare(c.start, log, other);
      if (refuse) {
        EXPECT_FALSE(c.call(log));
        // The cause is read before NextCall, because an Open that succeeds clears it.
        EXPECT_EQ(log.Error(), c.cause) << log.Error().message();
      }
      EXPECT_TRUE(NextCall(c.start, log)) << log.Error().message();
    }
    return Files();
  }

  testsupport::TempDir dir;
};
INSTANTIATE_TEST_SUITE_P(Locking, RefusalTest, ::testing::Bool(),
                         testsupport::LockingName);

TEST_P(RefusalTest, RefusedCallNamesItsCauseAndChangesNothing) {
  // The refused Opens name "other.htm" without a directory. Making the test's directory current
  // puts such a file, if one were created, where Files() finds it.
  const testsupport::CurrentDirectory here(dir.Path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> without = Run(c, false);
    // Without this check, two runs that both wrote nothing would compare equal. Starts that need a
    // new document leave next.htm, and the others add "next" to log.htm.
    ASSERT_TRUE(without.count("next.htm") != 0 ||
                without.at("log.htm").find("next") != std::string::npos)
        << "the next call writes";
    EXPECT_EQ(Run(c, true), without);
  }
}

// A refusal leaves the log as it was: not failed, so the document that
// follows a refusal is the one a log without it writes, to the byte, and
// Close reports it whole.
TEST_P(RefusalTest, RefusalDoesNotFailTheDocument) {
  HtmlLog log;
  ASSERT_TRUE(log.Open(dir.File("log.htm"), Options()));
  ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Left));
  // Three texts for two columns. The row of two after it must succeed, and so must the Flush and
  // the Close.
  EXPECT_FALSE(log.WriteRow({"a", "b", "c"}));
  EXPECT_TRUE(log.WriteRow({"a", "b"}));
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(log.Error(), kArgument) << "a call that succeeds leaves it";
  EXPECT_TRUE(log.Close());
  ASSERT_TRUE(log.Open(dir.File("log.htm"), Options()));
  EXPECT_FALSE(log.Error()) << "an Open that succeeds clears it";
}

// The first documents' bytes take any colour and size; a negative count
// ends the current table before it is refused, as those documents did.
TEST_P(RefusalTest, PositionalDocumentRefusesOnlyWhatItCannotWrite) {
  const std::string path = dir.File("log.htm");
  HtmlLog log;
  // This form of Open takes its settings one by one, and the document it starts has looser rules:
  // the background of seven digits is written as it stands, "#1000000".
  ASSERT_TRUE(log.Open(path.c_str(), GetParam(), OpenMode::Overwrite, nullptr,
                       0x1000000));
  ASSERT_TRUE(log.BeginTable(1, nullptr, -3, 250, TableAlign::Left));
  // The highlight colours one row only. The first row below comes out with #FFFFFFFF, the second
  // with #F0F0F0 again.
  EXPECT_TRUE(log.HighlightNextRow(0xFFFFFFFF));
  EXPECT_TRUE(WriteFont(log, 0x1000000, 99));
  EXPECT_TRUE(log.WriteRow({"a"}, Font(kSizeMinus5)));
  EXPECT_FALSE(log.Error());
  // This refusal does write: it ends the table with "</TABLE><br>". The WriteRow after it
  // therefore fails for the log's state, not for its arguments.
  EXPECT_FALSE(log.BeginTable(-1, nullptr, 1, 100, TableAlign::Left));
  EXPECT_EQ(log.Error(), kArgument);
  EXPECT_FALSE(log.WriteRow()) << "no table";
  EXPECT_EQ(log.Error(), kState);
  ASSERT_TRUE(log.Close());
  // "</TABLE>" stands twice at the end: once from the refused BeginTable, and once from the
  // trailer that Close writes.
  EXPECT_EQ(
      ReadFile(path),
      "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n<HTML>\n<HEAD>\n"
      " <TITLE>HTML Log</TITLE>\n</HEAD>\n\n"
      "<BODY BACKCOLOR=\"#1000000\" TEXT=\"#000000\">\n"
      "<TABLE WIDTH=\"250%\" BORDER=-3 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n"
      "<TR ALIGN=\"CENTER\"><TD  BGCOLOR=\"#FFFFFFFF\">"
      "<FONT SIZE=\"99\" COLOR=\"#1000000\"></FONT> \n"
      "<TR ALIGN=\"CENTER\"><TD  BGCOLOR=\"#F0F0F0\">"
      "<FONT SIZE=\"-5\" COLOR=\"#000000\">a</FONT> \n"
      "</TABLE><br>\n"
      "\n</TABLE>\n</BODY>\n</HTML>\n");
}

}  // namespace
