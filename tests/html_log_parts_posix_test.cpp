// A log in parts where POSIX shows what can go wrong between them: a
// process that aborts inside a part, continued by Append; a folder of
// parts that its user may not list, or may not remove parts from; a part
// whose header the device refuses; a real file system that fills up. The
// tmpfs needs root; that case is skipped otherwise, unless
// TABLELOG_REQUIRE_TMPFS=1 makes it required.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/html5_outline.h"
#include "support/log_parts.h"
#include "support/log_test.h"
#include "support/small_file_system.h"
#include "support/system_calls.h"
#include "support/without_root.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::PartEnd;
using testsupport::PartFile;
using testsupport::PartLinks;
using testsupport::ReadFile;
using testsupport::ReadParts;
using testsupport::Rows;

using testsupport::SmallFileSystem;

namespace {

namespace fs = std::filesystem;

tablelog::OpenOptions PartOptions(std::size_t partBytes, OpenMode mode) {
  tablelog::OpenOptions options;
  options.partBytes = partBytes;
  options.mode = mode;
  return options;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each part but the last ends as a part ends, linking to the next.
void ExpectEndedParts(const std::vector<std::string>& parts) {
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    EXPECT_TRUE(EndsWith(parts[k], PartEnd(PartFile("run", int(k + 2)))))
        << "part " << k + 1 << ":\n"
        << parts[k];
  }
}

// In a forked child: opens run.htm of `dir` in parts of 800 bytes, begins
// a table captioned `caption` with a header row and writes rows until part
// `until` exists; exits with a code of its own where a call fails.
void WriteUntilPart(HtmlLog& log, const fs::path& dir, const char* caption,
                    int until) {
  RowStyle header;
  header.kind = RowKind::Header;
  if (!log.Open((dir / "run.htm").c_str(),
                PartOptions(800, OpenMode::Overwrite)) ||
      !log.BeginTable(2, caption, 1, 100, TableAlign::Center) ||
      !log.WriteRow({"Row", "Run"}, header)) {
    _exit(10);
  }
  for (int i = 0; !fs::exists(dir / PartFile("run", until)); ++i) {
    if (i == 100 || !log.WriteRow({i, caption})) _exit(11);
  }
}

// The note an Append run writes where the run before it crashed.
const std::string kCrashNote =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\"><TR><TD "
    "BGCOLOR=\"#80FF80\">The run before this one ended without closing its "
    "document.</TD></TR></TABLE>";

// A process writes parts until its third has begun, flushes, writes one
// row more into its block and aborts. Append continues the last part: the
// crashed run's bytes stay as they are, the open table is ended, the note
// of the crash and the new run's table follow, and the parts after it are
// numbered on from there.
TEST(HtmlLogPartsPosix, AppendAfterACrashMendsTheLastPartAndNumbersOn) {
  testsupport::TempDir dir;
  const std::string path = dir.File("run.htm");
  RowStyle header;
  header.kind = RowKind::Header;
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    HtmlLog log;
    // Part 3 holds its header and a row, and has room for one more.
    WriteUntilPart(log, dir.Path(), "crashed", 3);
    if (!log.Flush()) _exit(12);
    if (!log.WriteRow({"lost", "row"})) _exit(13);
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

  const std::vector<std::string> crashed = ReadParts(dir.Path(), "run");
  ASSERT_EQ(crashed.size(), 3u);
  const std::size_t last = crashed.size() - 1;
  ASSERT_TRUE(EndsWith(crashed[last], " \n")) << "cut after a flushed row";
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), PartOptions(800, OpenMode::Append)));
    ASSERT_TRUE(log.BeginTable(2, "appended", 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({"Row", "Run"}, header));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(log.WriteRow({i, "appended"}));
    ASSERT_TRUE(log.Close());
  }

  const std::vector<std::string> parts = ReadParts(dir.Path(), "run");
  ASSERT_GT(parts.size(), crashed.size());
  for (std::size_t k = 0; k < last; ++k) {
    EXPECT_EQ(parts[k], crashed[k]) << "part " << k + 1;
  }
  EXPECT_EQ(parts[last].substr(0, crashed[last].size()), crashed[last]);
  EXPECT_EQ(
      parts[last]
          .substr(crashed[last].size())
          .rfind("</TABLE>\n<BR CLEAR=\"ALL\">\n" + kCrashNote + "\n<TABLE ",
                 0),
      0u)
      << parts[last];
  const std::string& next = parts[last + 1];
  EXPECT_NE(next.find(PartLinks("run.htm", PartFile("run", int(last + 1)))),
            std::string::npos)
      << next;
  EXPECT_NE(next.find("appended</FONT></CAPTION>"), std::string::npos);
  ExpectEndedParts(parts);
  EXPECT_TRUE(EndsWith(parts.back(), testsupport::kTrailer));
  for (const std::string& part : parts) {
    EXPECT_EQ(part.find(">lost<"), std::string::npos);
  }

  std::string why;
  if (!testsupport::Html5libFound(why)) {
    if (testsupport::Html5libRequired()) ADD_FAILURE() << why;
    return;
  }
  std::string errors;
  const auto outlines = testsupport::Html5Outlines(
      {dir.File(PartFile("run", int(last + 1)))}, errors);
  ASSERT_TRUE(outlines) << errors;
  int tables = 0;
  for (const testsupport::OutlineItem& item : outlines->at(0)) {
    if (item.element != "table") continue;
    ++tables;
    EXPECT_EQ(item.detail, "body") << "the mended part's tables stay apart";
  }
  EXPECT_EQ(tables, 3) << "the crashed run's, the note's and the new run's";
}

// A process is killed right after a row started its second part, the
// part's opening and that row still in the log's block: the opening
// reached the file at the switch, so the part links back to the first and
// repeats the table's header row.
TEST(HtmlLogPartsPosix, AKillAtThePartSwitchLeavesAPartThatLinksBack) {
  testsupport::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    HtmlLog log;
    WriteUntilPart(log, dir.Path(), "killed", 2);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  const std::vector<std::string> killed = ReadParts(dir.Path(), "run");
  ASSERT_EQ(killed.size(), 2u);
  const std::string& second = killed[1];
  EXPECT_NE(second.find(PartLinks("run.htm", "run.htm")), std::string::npos)
      << second;
  const std::vector<std::string> rows = Rows(second);
  ASSERT_EQ(rows.size(), 1u) << second;
  EXPECT_TRUE(testsupport::IsHeaderRow(rows[0]));
  EXPECT_TRUE(EndsWith(second, rows[0]));
}

// A part that a crash or a full disk left empty, or cut before the end of
// the links below its header, gets its whole opening again from Append: its
// header, its links to the first and the previous part, and the note of the
// crash before the new run's table. A part cut later keeps its links.
TEST(HtmlLogPartsPosix, AppendRebuildsTheOpeningOfAPartThatLostIt) {
  testsupport::TempDir dir;
  const std::string path = dir.File("run.htm");
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), PartOptions(800, OpenMode::Overwrite)));
    ASSERT_TRUE(log.BeginTable(2, "first", 1, 100, TableAlign::Center));
    for (int i = 0; !fs::exists(dir.Path() / "run.2.htm"); ++i) {
      ASSERT_LT(i, 100);
      ASSERT_TRUE(log.WriteRow({i, "first"}));
    }
    ASSERT_TRUE(log.Close());
  }
  const std::string firstPart = ReadFile(path);
  const std::string whole = ReadFile(dir.File("run.2.htm"));
  const std::string links = PartLinks("run.htm", "run.htm");
  const std::size_t linksAt = whole.find(links);
  ASSERT_NE(linksAt, std::string::npos) << whole;
  const std::string opening = whole.substr(0, linksAt) + links;
  const std::string body = "<BODY ";
  const std::size_t bodyLineEnd = whole.find('\n', whole.find(body)) + 1;
  struct Case {
    const char* what;
    std::string part;
    std::string start;  // what the continued part starts with
  };
  const Case cases[] = {
      {"empty", "", opening + kCrashNote + "\n<TABLE "},
      {"cut in its first line", whole.substr(0, 20),
       opening + kCrashNote + "\n<TABLE "},
      {"cut after the body's tag", whole.substr(0, bodyLineEnd),
       opening + kCrashNote + "\n<TABLE "},
      {"cut in its links", whole.substr(0, linksAt + 20),
       opening + kCrashNote + "\n<TABLE "},
      {"cut after its links", whole.substr(0, linksAt + links.size() + 9),
       opening + "<BR CLEAR=\"ALL\">\n" + kCrashNote + "\n<TABLE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(dir.File("run.2.htm"), c.part);
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), PartOptions(800, OpenMode::Append)));
    ASSERT_TRUE(log.BeginTable(2, "appended", 1, 100, TableAlign::Center));
    ASSERT_TRUE(log.WriteRow({"one", "appended"}));
    ASSERT_TRUE(log.Close());
    const std::string continued = ReadFile(dir.File("run.2.htm"));
    EXPECT_EQ(continued.rfind(c.start, 0), 0u) << continued;
    EXPECT_EQ(continued.find("<HTML>", continued.find("<HTML>") + 1),
              std::string::npos)
        << "one header only:\n"
        << continued;
    EXPECT_TRUE(EndsWith(continued, testsupport::kTrailer)) << continued;
    EXPECT_EQ(ReadFile(path), firstPart);
  }
}

// Writes eight rows into parts of 700 bytes of run.htm in `dir`, from
// Overwrite to Close: 0 when every call succeeded.
int WriteEightRows(const fs::path& dir) {
  HtmlLog log;
  const bool written = log.Open((dir / "run.htm").c_str(),
                                PartOptions(700, OpenMode::Overwrite)) &&
                       log.BeginTable(2, "rows", 1, 100, TableAlign::Center);
  for (int i = 0; written && i < 8; ++i) {
    if (!log.WriteRow({i, "row"})) return 1;
  }
  return written && log.Close() ? 0 : 1;
}

// A part of a far number, as a stray file or a run of many parts leaves
// it, is one file to remove: Overwrite removes the parts the folder's
// listing finds, and only those. The run makes a few hundred system calls;
// removing by number would make one for every number below the far part,
// a billion, and is stopped long before.
TEST(HtmlLogPartsPosix, OverwriteRemovesAFarPartAsOneFile) {
  constexpr long kCallLimit = 10000;
  testsupport::TempDir fresh;
  ASSERT_EQ(WriteEightRows(fresh.Path()), 0);
  const std::vector<std::string> expected = ReadParts(fresh.Path(), "run");
  ASSERT_GE(expected.size(), 2u);

  testsupport::TempDir dir;
  // The highest number a part can have, nine digits.
  for (const char* part : {"run.999999999.htm", "run.5.htm"}) {
    testsupport::WriteFile(dir.File(part), "an earlier run's part\n");
  }
  const testsupport::TracedRun run = testsupport::CountSystemCalls(
      [&] { return WriteEightRows(dir.Path()); }, kCallLimit);
  ASSERT_TRUE(run.traced) << "a child cannot be traced here";
  EXPECT_FALSE(run.stopped) << "more than " << kCallLimit << " system calls";
  EXPECT_EQ(run.exitStatus, 0) << "after " << run.calls << " system calls";
  EXPECT_EQ(ReadParts(dir.Path(), "run"), expected);
  std::vector<std::string> files;
  for (int k = 1; k <= int(expected.size()); ++k) {
    files.push_back(PartFile("run", k));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(testsupport::FileNames(dir.Path()), files);
}

struct UnlistedCase {
  const char* what;
  OpenMode mode;
  mode_t folderMode;  // of the folder of parts, while the run opens
};

// An earlier run's parts lie in a folder whose user may write its files but
// not list it (so Append cannot tell which part is its last, nor Overwrite
// which to remove), or not remove its files (so Overwrite cannot remove
// them). Open fails with the listing's or the removal's cause and opens or
// creates nothing: every part keeps its bytes, and no file is added. Open
// runs as a user for whom the folder's permissions hold.
TEST(HtmlLogPartsPosix, OpenFailsWhereEarlierPartsCannotBeListedOrRemoved) {
  constexpr int kOpened = 200;
  for (const UnlistedCase& c :
       {UnlistedCase{"Append, no listing", OpenMode::Append, 0333},
        UnlistedCase{"Overwrite, no listing", OpenMode::Overwrite, 0333},
        UnlistedCase{"Overwrite, no removal", OpenMode::Overwrite, 0555}}) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path folder = dir.Path() / "logs";
    fs::create_directory(folder);
    const std::string first = (folder / "run.htm").string();
    {
      HtmlLog log;
      ASSERT_TRUE(
          log.Open(first.c_str(), PartOptions(700, OpenMode::Overwrite)));
      ASSERT_TRUE(log.BeginTable(2, "earlier", 1, 100, TableAlign::Center));
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(log.WriteRow({i, "earlier"}));
      ASSERT_TRUE(log.Close());
    }
    const std::vector<std::string> parts = ReadParts(folder, "run");
    ASSERT_GE(parts.size(), 3u);
    const std::vector<std::string> files = testsupport::FileNames(folder);
    for (const std::string& file : files) {
      ASSERT_EQ(::chmod((folder / file).c_str(), 0666), 0) << file;
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const int status = testsupport::WithoutRoot([&] {
      HtmlLog log;
      if (!log.Open(first.c_str(), PartOptions(700, c.mode))) {
        return log.Error().value();
      }
      // Rows enough to reach the earlier run's parts after the first.
      if (log.BeginTable(2, "later", 1, 100, TableAlign::Center)) {
        for (int i = 0; i < 20 && log.WriteRow({i, "later"}); ++i) {
        }
      }
      static_cast<void>(log.Close());
      return kOpened;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    if (status == testsupport::kCannotDropRoot) {
      GTEST_SKIP() << "cannot give up root, whom permissions do not hold";
    }
    EXPECT_EQ(status, EACCES) << "Open's cause; " << kOpened << ": it opened";
    EXPECT_EQ(ReadParts(folder, "run"), parts);
    EXPECT_EQ(testsupport::FileNames(folder), files);
  }
}

// Opens every part after the first on a device that refuses every write,
// unbuffered, so that the part's header fails as it is written.
std::FILE* FullAfterTheFirst(const char* name, const char* mode, void* first) {
  if (std::string(name) == *static_cast<const std::string*>(first)) {
    return std::fopen(name, mode);
  }
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full != nullptr) std::setvbuf(full, nullptr, _IONBF, 0);
  return full;
}

// The next part opens but its header cannot be written: the row fails with
// the device's cause, the part before is whole, and the log stays failed.
TEST(HtmlLogPartsPosix, APartWhoseHeaderCannotBeWrittenFailsTheLog) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testsupport::TempDir dir;
  std::string first = dir.File("run.htm");
  HtmlLog log;
  log.SetStreamOpener(FullAfterTheFirst, &first);
  ASSERT_TRUE(log.Open(first.c_str(), PartOptions(700, OpenMode::Overwrite)));
  ASSERT_TRUE(log.BeginTable(2, "rows", 1, 100, TableAlign::Center));
  int written = 0;
  while (written < 100 && log.WriteRow({written, "row"})) ++written;
  ASSERT_GT(written, 1);
  ASSERT_LT(written, 100) << "the part never ended";
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
  EXPECT_FALSE(log.WriteRow({"later", "row"}));
  EXPECT_FALSE(log.Flush());
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
  const std::string part = ReadFile(first);
  EXPECT_TRUE(EndsWith(part, PartEnd("run.2.htm"))) << part;
  EXPECT_EQ(Rows(part).size(), std::size_t(written));
}

// Parts fill a small file system: the part whose bytes find no room fails
// the row that ends it, with the device's cause; every part before it is
// whole, and nothing is written once room is freed again.
TEST(HtmlLogPartsPosix, AFullFileSystemEndsThePartsWhole) {
  const char* require = std::getenv("TABLELOG_REQUIRE_TMPFS");
  const bool required = require != nullptr && std::string(require) == "1";
  if (::geteuid() != 0) {
    if (required) FAIL() << "mounting a tmpfs needs root";
    GTEST_SKIP() << "mounting a tmpfs needs root; run as root to test a real "
                    "full file system";
  }
  testsupport::TempDir dir;
  SmallFileSystem disk(dir.Path());
  if (!disk.Mounted()) {
    if (required) FAIL() << "cannot mount a tmpfs: " << disk.Error();
    GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  }
  const std::string filler = dir.File("filler");
  testsupport::WriteFile(filler, std::string(4096, 'f'));

  HtmlLog log;
  ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(),
                       PartOptions(2048, OpenMode::Overwrite)));
  ASSERT_TRUE(log.BeginTable(2, "full", 1, 100, TableAlign::Center));
  int reported = 0;
  while (reported < 2000 && log.WriteRow({reported, std::string(100, 'x')})) {
    ++reported;
  }
  ASSERT_LT(reported, 2000) << "the file system never filled up";
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);
  fs::remove(filler);
  EXPECT_FALSE(log.WriteRow({"late", "row"}));
  EXPECT_FALSE(log.Flush());
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.Error(), std::errc::no_space_on_device);

  const std::vector<std::string> parts = ReadParts(dir.Path(), "run");
  ASSERT_GE(parts.size(), 2u);
  ExpectEndedParts(parts);
  EXPECT_FALSE(EndsWith(parts.back(), "</HTML>\n"))
      << "the part that found no room lost its bytes";
  EXPECT_FALSE(fs::exists(dir.Path() / PartFile("run", int(parts.size() + 1))))
      << "no part follows the failure";
  std::size_t rows = 0;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    rows += Rows(parts[k]).size();
  }
  EXPECT_LE(rows, std::size_t(reported));
  EXPECT_GT(rows, 0u);
}

}  // namespace
