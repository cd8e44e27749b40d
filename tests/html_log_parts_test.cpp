// A log written in parts of a capped size: with their frames left out, the
// parts hold exactly the bytes that the same calls write as one document;
// each part is capped, named and linked as a reader needs it, and an
// earlier run's parts are removed or continued as the mode says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/html5_outline.h"
#include "support/log_parts.h"
#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;
using testsupport::IsHeaderRow;
using testsupport::PartEnd;
using testsupport::PartFile;
using testsupport::PartLinks;
using testsupport::ReadFile;
using testsupport::ReadParts;
using testsupport::Rows;

namespace {

namespace fs = std::filesystem;

// A title to escape and colours of its own, which every part repeats.
tablelog::OpenOptions PartOptions(std::size_t partBytes) {
  tablelog::OpenOptions options;
  options.title = "Nightly & parts";
  options.backColor = 0x202020;
  options.textColor = 0xE0E0E0;
  options.partBytes = partBytes;
  return options;
}

// A stream opener that opens with fopen and records "name mode" for each
// stream it is asked for.
std::FILE* RecordingOpener(const char* name, const char* mode, void* opened) {
  static_cast<std::vector<std::string>*>(opened)->push_back(std::string(name) +
                                                            " " + mode);
  return std::fopen(name, mode);
}

// Three tables of every kind of row: header rows (a second one later),
// spanning rows, rows of column texts, rows with a font and widths, a
// highlight of a row's own and a pending one, and a row longer than the
// composer's memory.
void WriteSession(HtmlLog& log) {
  RowStyle header;
  header.kind = RowKind::Header;
  RowStyle span;
  span.kind = RowKind::Span;
  ASSERT_TRUE(log.BeginTable(3, "Steps & <notes>", 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({"Step", "Result", "Note"}, header));
  for (int i = 0; i < 12; ++i) {
    RowStyle style;
    if (i == 3) style.highlight = 0xFF0000;
    if (i == 5) log.HighlightNextRow(0x00FF00);
    ASSERT_TRUE(log.WriteRow({i, "ok", "note " + std::to_string(i)}, style));
  }
  ASSERT_TRUE(log.WriteRow({"spanning the table"}, span));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(log.SetColumnText(0, "column " + std::to_string(i)));
    ASSERT_TRUE(log.SetColumnText(1, "texts"));
    ASSERT_TRUE(log.SetColumnText(2, "<b>as text</b>"));
    ASSERT_TRUE(log.WriteRow());
  }
  ASSERT_TRUE(log.WriteRow({"Step again", "Result", "Note"}, header));
  ASSERT_TRUE(log.WriteRow({"long", std::string(1500, 'L'), 2.5}));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(log.WriteRow({i, -i, "after"}));

  ASSERT_TRUE(log.BeginTable(2, nullptr, 0, 50, TableAlign::Left));
  ASSERT_TRUE(log.SetColumnWidth(0, 30, false));
  ASSERT_TRUE(log.SetColumnWidth(1, 200, true));
  const CellFont font(0x0000FF, 2);
  RowStyle fontHeader = header;
  fontHeader.font = &font;
  ASSERT_TRUE(log.WriteRow({"Name", "Value"}, fontHeader));
  for (int i = 0; i < 10; ++i) {
    RowStyle style;
    if (i % 2 == 0) style.font = &font;
    ASSERT_TRUE(log.WriteRow({"name " + std::to_string(i), i * 1.5}, style));
  }
  ASSERT_TRUE(log.WriteRow({"spanning, with a width"}, span));
  ASSERT_TRUE(log.SetColumnText(0, "Name again"));
  ASSERT_TRUE(log.SetColumnText(1, "Value again"));
  ASSERT_TRUE(log.WriteRow(&font, RowKind::Header));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(log.WriteRow({"more", i}));

  ASSERT_TRUE(log.BeginTable(1, "Third", 2, 80, TableAlign::Right));
  ASSERT_TRUE(log.WriteRow({"Only"}, header));
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(log.WriteRow({i}));
}

// What a part after the first repeats of the table open where it starts:
// its opening, its caption and the last header row written in it, kept up
// to date as the parts before it are read.
class OpenTable {
 public:
  void Read(const std::string& shown) {
    std::size_t rowsFrom = 0;
    const std::size_t opening = shown.rfind("<TABLE ");
    if (opening != std::string::npos) {
      rowsFrom = shown.find('\n', opening) + 1;
      if (shown.compare(rowsFrom, 8, "<CAPTION") == 0) {
        rowsFrom = shown.find('\n', rowsFrom) + 1;
      }
      opening_ = shown.substr(opening, rowsFrom - opening);
      header_.clear();
    }
    for (const std::string& row : Rows(shown.substr(rowsFrom))) {
      if (IsHeaderRow(row)) header_ = row;
    }
  }
  std::string Frame() const { return opening_ + header_; }

 private:
  std::string opening_;
  std::string header_;
};

// The parts of a log read back as one document.
struct Reading {
  std::string whole;  // every part, frames and repeated header rows left out
  std::vector<std::string> bodies;  // each part's share of it
};

// Reads `parts` of `stem`: each after the first starts with the first's
// header, the links to the first and previous parts and the table open at
// its start (OpenTable), and each but the last ends as a part ends, with a
// link to the next.
void Reassemble(const std::vector<std::string>& parts, const std::string& stem,
                Reading& reading) {
  ASSERT_FALSE(parts.empty());
  const std::string header = parts[0].substr(0, parts[0].find("<TABLE"));
  OpenTable table;
  for (std::size_t k = 1; k <= parts.size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    const std::string& part = parts[k - 1];
    const std::string frame =
        k == 1 ? ""
               : header +
                     PartLinks(PartFile(stem, 1), PartFile(stem, int(k - 1))) +
                     table.Frame();
    ASSERT_EQ(part.substr(0, frame.size()), frame);
    std::string body = part.substr(frame.size());
    if (k < parts.size()) {
      const std::string end = PartEnd(PartFile(stem, int(k + 1)));
      ASSERT_GE(body.size(), end.size());
      ASSERT_EQ(body.substr(body.size() - end.size()), end);
      body.resize(body.size() - end.size());
    }
    table.Read(body);
    reading.whole += body;
    reading.bodies.push_back(body);
  }
}

// Each part holds a row, and is at most `cap` bytes unless it holds only
// one; and the row that starts each next part would have taken the part
// before past the cap.
void ExpectCapped(const std::vector<std::string>& parts, const Reading& reading,
                  std::size_t cap) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k + 1));
    const std::size_t rows = Rows(reading.bodies[k]).size();
    EXPECT_GE(rows, 1u);
    if (rows > 1) {
      EXPECT_LE(parts[k].size(), cap);
    }
    if (k + 1 < parts.size()) {
      const std::string& body = reading.bodies[k + 1];
      ASSERT_EQ(body.rfind("<TR", 0), 0u) << "a part starts with its row";
      const std::string next = Rows(body).at(0);
      EXPECT_GT(parts[k].size() + next.size(), cap) << "the next row fitted";
    }
  }
}

// Every link of every part names, by its file name alone, a file of `dir`.
void ExpectLinksResolve(const std::vector<std::string>& parts,
                        const fs::path& dir) {
  const std::regex link("HREF=\"([^\"]*)\"");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    for (std::sregex_iterator it(parts[k].begin(), parts[k].end(), link), end;
         it != end; ++it) {
      const std::string name = (*it)[1];
      EXPECT_EQ(name.find('/'), std::string::npos) << name;
      EXPECT_TRUE(fs::is_regular_file(dir / name))
          << "part " << k + 1 << " links to " << name;
    }
  }
}

struct CapCase {
  std::size_t cap;
  bool opener;  // through a stream opener, which buffers rows itself
};

void PrintTo(const CapCase& c, std::ostream* out) {
  *out << c.cap << (c.opener ? " through an opener" : " in the log's block");
}

std::string CapName(const ::testing::TestParamInfo<CapCase>& info) {
  return "Cap" + std::to_string(info.param.cap) +
         (info.param.opener ? "Opener" : "OwnBlock");
}

class PartsOfTheSession : public ::testing::TestWithParam<CapCase> {
 protected:
  // Writes the session once as one document, once in parts of `cap`.
  void WriteBoth(std::size_t cap) {
    {
      HtmlLog log;
      ASSERT_TRUE(log.Open(dir.File("one.htm").c_str(), PartOptions(0)));
      ASSERT_NO_FATAL_FAILURE(WriteSession(log));
      ASSERT_TRUE(log.Close());
    }
    HtmlLog log;
    if (GetParam().opener) log.SetStreamOpener(RecordingOpener, &opened);
    ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), PartOptions(cap)));
    ASSERT_NO_FATAL_FAILURE(WriteSession(log));
    ASSERT_TRUE(log.Close());
  }

  testsupport::TempDir dir;
  std::vector<std::string> opened;
};

// The parts, frames and repeated header rows left out, are the one
// document byte for byte: its rows in their order and colours, the tables'
// openings and separators, the trailer. A cap smaller than every row makes
// a part of each row; one above the document's size makes one part.
TEST_P(PartsOfTheSession, HoldTheOneDocumentsBytes) {
  const std::size_t cap = GetParam().cap;
  ASSERT_NO_FATAL_FAILURE(WriteBoth(cap));
  const std::string document = ReadFile(dir.File("one.htm"));
  const std::vector<std::string> parts = ReadParts(dir.Path(), "run");
  Reading reading;
  ASSERT_NO_FATAL_FAILURE(Reassemble(parts, "run", reading));
  EXPECT_EQ(reading.whole, document);
  ExpectCapped(parts, reading, cap);
  ExpectLinksResolve(parts, dir.Path());
  if (cap < 200) {
    EXPECT_EQ(parts.size(), Rows(document).size()) << "a part a row";
  }
  if (cap > document.size()) {
    EXPECT_EQ(parts.size(), 1u);
  }
  if (GetParam().opener) {
    std::vector<std::string> expected;
    for (int k = 1; k <= int(parts.size()); ++k) {
      expected.push_back(dir.File(PartFile("run", k)) + " wb");
    }
    EXPECT_EQ(opened, expected) << "the opener is asked for every part";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Caps, PartsOfTheSession,
    ::testing::Values(CapCase{150, false}, CapCase{150, true},
                      CapCase{700, false}, CapCase{700, true},
                      CapCase{1300, false}, CapCase{2600, true},
                      CapCase{1 << 20, false}),
    CapName);

// Every part read by an HTML5 parser: its tables are tables of the body,
// the first row of each is its header row (repeated where the part starts
// inside the table), and its links are links.
TEST(HtmlLogParts, EveryPartParsesAsADocumentOfItsOwn) {
  std::string why;
  if (!testsupport::Html5libFound(why)) {
    if (testsupport::Html5libRequired()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  testsupport::TempDir dir;
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), PartOptions(900)));
    ASSERT_NO_FATAL_FAILURE(WriteSession(log));
    ASSERT_TRUE(log.Close());
  }
  const std::vector<std::string> parts = ReadParts(dir.Path(), "run");
  ASSERT_GE(parts.size(), 5u);
  std::vector<std::string> paths;
  for (int k = 1; k <= int(parts.size()); ++k) {
    paths.push_back(dir.File(PartFile("run", k)));
  }
  std::string errors;
  const auto outlines = testsupport::Html5Outlines(paths, errors);
  ASSERT_TRUE(outlines) << errors;
  for (std::size_t k = 0; k < outlines->size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k + 1));
    const testsupport::Outline& outline = (*outlines)[k];
    std::vector<std::string> links;
    int rows = 0;
    bool firstOfTable = false;
    for (const testsupport::OutlineItem& item : outline) {
      if (item.element == "table") {
        EXPECT_EQ(item.detail, "body");
        firstOfTable = true;
      } else if (item.element == "tr") {
        ++rows;
        if (firstOfTable) {
          EXPECT_EQ(item.detail.substr(0, 2), "th") << "row " << rows;
          EXPECT_EQ(item.detail.find("td"), std::string::npos);
        }
        firstOfTable = false;
      } else if (item.element == "a") {
        links.push_back(item.detail);
      }
    }
    EXPECT_EQ(std::size_t(rows), Rows(parts[k]).size());
    std::vector<std::string> expected;
    if (k > 0) expected = {"run.htm", PartFile("run", int(k))};
    if (k + 1 < parts.size()) expected.push_back(PartFile("run", int(k + 2)));
    EXPECT_EQ(links, expected);
  }
}

// The cap is exact: a part ends when its next row would take it one byte
// past the cap, ending counted, and not a byte earlier.
TEST(HtmlLogParts, TheCapIsExact) {
  for (const bool opener : {false, true}) {
    testsupport::TempDir dir;
    const auto write = [&](const std::string& name, std::size_t cap) {
      std::vector<std::string> opened;
      HtmlLog log;
      if (opener) log.SetStreamOpener(RecordingOpener, &opened);
      ASSERT_TRUE(log.Open(dir.File(name).c_str(), PartOptions(cap)));
      ASSERT_TRUE(log.BeginTable(2, "rows", 1, 100, TableAlign::Center));
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(log.WriteRow({i, "x"}));
      ASSERT_TRUE(log.Close());
    };
    ASSERT_NO_FATAL_FAILURE(write("one.htm", 0));
    const std::string document = ReadFile(dir.File("one.htm"));
    // The document up to its fifth and up to its sixth row.
    const std::vector<std::string> rows = Rows(document);
    ASSERT_EQ(rows.size(), 10u);
    const std::string sixRows =
        document.substr(0, document.find(rows[5]) + rows[5].size());
    const std::string fiveRows =
        sixRows.substr(0, sixRows.size() - rows[5].size());
    const std::string end = PartEnd("run.2.htm");
    const std::size_t exact = sixRows.size() + end.size();
    const std::map<std::size_t, std::string> firstPart = {
        {exact - 1, fiveRows + end},
        {exact, sixRows + end},
        {exact + 1, sixRows + end}};
    for (const auto& [cap, expected] : firstPart) {
      SCOPED_TRACE(std::string(opener ? "opener" : "own block") + ", cap " +
                   std::to_string(cap) + " of exactly " +
                   std::to_string(exact));
      fs::remove_all(dir.Path() / "parts");
      fs::create_directory(dir.Path() / "parts");
      ASSERT_NO_FATAL_FAILURE(write("parts/run.htm", cap));
      EXPECT_EQ(ReadFile(dir.File("parts/run.htm")), expected);
    }
  }
}

// Eight threads write rows of their texts into a thread-safe log of small
// parts, most of them past the gate, some with a highlight of their own,
// now and then a header row; the first row takes a pending highlight.
// Every row lands once and whole, in its thread's order, no part grows past
// the cap, each part after the first repeats the last header row before
// it, and the colours alternate in file order across the parts.
TEST(HtmlLogParts, ThreadsWriteWholeRowsAcrossParts) {
  constexpr int kThreads = 8;
  constexpr int kRows = 1500;
  constexpr std::size_t kCap = 4096;
  const auto isHeader = [](int t, int i) { return t == 0 && i % 300 == 150; };
  const auto highlight = [](int t, int i) -> std::optional<std::uint32_t> {
    if (i % 50 == 7) return 0x100000 * std::uint32_t(t + 1) + 0x77;
    return std::nullopt;
  };
  testsupport::TempDir dir;
  {
    HtmlLog log;
    tablelog::OpenOptions options = PartOptions(kCap);
    options.threadSafe = true;
    ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), options));
    ASSERT_TRUE(log.BeginTable(3, "threads", 1, 100, TableAlign::Center));
    RowStyle header;
    header.kind = RowKind::Header;
    ASSERT_TRUE(log.WriteRow({"thread", "row", "text"}, header));
    log.HighlightNextRow(0x00FF00);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRows; ++i) {
          RowStyle style;
          if (isHeader(t, i)) style.kind = RowKind::Header;
          if (highlight(t, i)) style.highlight = *highlight(t, i);
          const std::string thread = "t" + std::to_string(t);
          const std::string row = "r" + std::to_string(i);
          if (!log.WriteRow({thread, row, thread + row}, style)) std::abort();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(log.Close());
  }

  const std::vector<std::string> parts = ReadParts(dir.Path(), "run");
  ASSERT_GE(parts.size(), 50u);
  Reading reading;
  ASSERT_NO_FATAL_FAILURE(Reassemble(parts, "run", reading));
  ExpectCapped(parts, reading, kCap);

  // A row as thread `t` wrote its row `i`, in `background`.
  const auto expectedRow = [&](int t, int i, const std::string& background) {
    const std::string cell = std::string(isHeader(t, i) ? "<TH" : "<TD") +
                             " BGCOLOR=\"" + background + "\">";
    const std::string thread = "t" + std::to_string(t);
    const std::string row = "r" + std::to_string(i);
    return "<TR ALIGN=\"CENTER\">" + cell + thread + cell + row + cell +
           thread + row + " \n";
  };
  std::vector<int> next(kThreads, 0);
  int counted = 1;  // the table's header row
  int pending = 0;
  for (const std::string& line : Rows(reading.whole)) {
    if (line.find(">thread<") != std::string::npos) continue;
    const std::size_t thread = line.find("\">t");
    const std::size_t row = line.find("\">r");
    ASSERT_TRUE(thread != std::string::npos && row != std::string::npos)
        << line;
    const int t = std::atoi(line.c_str() + thread + 3);
    const int i = std::atoi(line.c_str() + row + 3);
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(i, next[t]) << line;
    ++next[t];
    char own[16];
    std::snprintf(own, sizeof own, "#%06X",
                  unsigned(highlight(t, i).value_or(0)));
    const std::string background = highlight(t, i)    ? own
                                   : counted == 1     ? "#00FF00"
                                   : counted % 2 == 0 ? "#FFFFFF"
                                                      : "#F0F0F0";
    EXPECT_EQ(line, expectedRow(t, i, background)) << "row " << counted;
    if (line.find("#00FF00") != std::string::npos) ++pending;
    ++counted;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRows) << t;
  EXPECT_EQ(pending, 1) << "the pending highlight went to one row";
}

// With keepParts only that many parts stay, the newest, each as it was
// written; more than the parts written keeps them all.
TEST(HtmlLogParts, KeepPartsLeavesTheNewest) {
  const auto write = [](const fs::path& dir, int keep) {
    HtmlLog log;
    tablelog::OpenOptions options = PartOptions(800);
    options.keepParts = keep;
    ASSERT_TRUE(log.Open((dir / "run.htm").string().c_str(), options));
    ASSERT_TRUE(log.BeginTable(2, "kept", 1, 100, TableAlign::Center));
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(log.WriteRow({i, "row"}));
    ASSERT_TRUE(log.Close());
  };
  testsupport::TempDir all;
  ASSERT_NO_FATAL_FAILURE(write(all.Path(), 0));
  const std::vector<std::string> written = ReadParts(all.Path(), "run");
  const int count = int(written.size());
  ASSERT_GE(count, 8);
  for (const int keep : {1, 3, count, 100}) {
    SCOPED_TRACE("keepParts " + std::to_string(keep));
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(write(dir.Path(), keep));
    std::vector<std::string> expected;
    for (int k = std::max(1, count - keep + 1); k <= count; ++k) {
      expected.push_back(PartFile("run", k));
      EXPECT_EQ(ReadFile(dir.File(PartFile("run", k))), written[k - 1])
          << "part " << k;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testsupport::FileNames(dir.Path()), expected);
  }
}

// Writes `rows` rows into parts of 700 bytes of run.htm in `dir`.
// A document that its run closed, without its last line, the body's and
// the document's end, which the next run's Append takes off.
std::string WithoutDocumentEnd(const std::string& document) {
  const std::string end = "</BODY>\n</HTML>\n";
  EXPECT_EQ(document.substr(document.size() - end.size()), end);
  return document.substr(0, document.size() - end.size());
}

void WriteRun(const fs::path& dir, OpenMode mode, int rows,
              const char* caption = "run") {
  HtmlLog log;
  tablelog::OpenOptions options = PartOptions(700);
  options.mode = mode;
  ASSERT_TRUE(log.Open((dir / "run.htm").string().c_str(), options));
  ASSERT_TRUE(log.BeginTable(2, caption, 1, 100, TableAlign::Center));
  // Texts, not numbers: the parts' sizes are counted for rows of this size.
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(log.WriteRow({std::to_string(i), caption}));
  }
  ASSERT_TRUE(log.Close());
}

// Overwrite after a longer run: the new parts only, as a first run writes
// them; files that are not parts stay.
TEST(HtmlLogParts, OverwriteRemovesThePartsOfALongerRun) {
  testsupport::TempDir fresh;
  ASSERT_NO_FATAL_FAILURE(WriteRun(fresh.Path(), OpenMode::Overwrite, 8));
  const std::vector<std::string> expected = ReadParts(fresh.Path(), "run");
  ASSERT_GE(expected.size(), 2u);
  std::vector<std::string> files = {"notes.htm"};
  for (int k = 1; k <= int(expected.size()); ++k) {
    files.push_back(PartFile("run", k));
  }
  std::sort(files.begin(), files.end());

  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("notes.htm"), "mine");
  ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), OpenMode::Overwrite, 40));
  ASSERT_GE(ReadParts(dir.Path(), "run").size(), 6u);
  ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), OpenMode::Overwrite, 8));
  EXPECT_EQ(ReadParts(dir.Path(), "run"), expected);
  EXPECT_EQ(testsupport::FileNames(dir.Path()), files);
}

// Names that only look like parts of run.htm: a number with a leading
// zero, part 0 or 1, a number with more than nine digits or with a sign,
// other text around it. Neither mode takes them for parts: Overwrite
// leaves them, and Append continues the last real part, not one of theirs.
TEST(HtmlLogParts, StrayNamesAreNoParts) {
  const char* const strays[] = {
      "run.09.htm", "run.010.htm", "run.0.htm",          "run.1.htm",
      "run.-3.htm", "run.+3.htm",  "run. 3.htm",         "run.3x.htm",
      "run.3.html", "run..3.htm",  "run3.htm",           "run.3.htm.htm",
      "xrun.3.htm", "run.3.htm~",  "run.1000000000.htm",
  };
  const std::string stray = "not a part\n";
  for (const OpenMode mode : {OpenMode::Overwrite, OpenMode::Append}) {
    SCOPED_TRACE(mode == OpenMode::Append ? "Append" : "Overwrite");
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), OpenMode::Overwrite, 10));
    const std::vector<std::string> before = ReadParts(dir.Path(), "run");
    ASSERT_GE(before.size(), 2u);
    std::vector<std::string> files;
    for (const char* name : strays) {
      testsupport::WriteFile(dir.File(name), stray);
      files.push_back(name);
    }
    ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), mode, 10, "later"));
    for (const char* name : strays) {
      EXPECT_EQ(ReadFile(dir.File(name)), stray) << name;
    }
    const std::vector<std::string> after = ReadParts(dir.Path(), "run");
    for (int k = 1; k <= int(after.size()); ++k) {
      files.push_back(PartFile("run", k));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(testsupport::FileNames(dir.Path()), files)
        << "the parts are numbered on from the last real one";
    if (mode == OpenMode::Append) {
      const std::string kept = WithoutDocumentEnd(before.back());
      const std::string& continued = after.at(before.size() - 1);
      EXPECT_GT(continued.size(), before.back().size())
          << "the last real part is continued";
      EXPECT_EQ(continued.substr(0, kept.size()), kept);
    }
  }
}

// Append continues the last part inside its body, and numbers on from it:
// the next part links back to it.
TEST(HtmlLogParts, AppendContinuesTheLastPart) {
  testsupport::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), OpenMode::Overwrite, 10));
  const std::vector<std::string> before = ReadParts(dir.Path(), "run");
  ASSERT_GE(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(
      WriteRun(dir.Path(), OpenMode::Append, 10, "continued"));
  const std::vector<std::string> after = ReadParts(dir.Path(), "run");
  const std::size_t last = before.size() - 1;
  ASSERT_GT(after.size(), before.size());
  for (std::size_t k = 0; k < last; ++k) {
    EXPECT_EQ(after[k], before[k]) << "part " << k + 1;
  }
  ASSERT_GT(after[last].size(), before[last].size());
  const std::string kept = WithoutDocumentEnd(before[last]);
  EXPECT_EQ(after[last].substr(0, kept.size()), kept);
  EXPECT_EQ(
      after[last].substr(kept.size()).rfind("<BR CLEAR=\"ALL\">\n<TABLE", 0),
      0u)
      << "no second header; the run's table follows";
  const std::string& next = after[last + 1];
  EXPECT_NE(next.find(PartLinks("run.htm", PartFile("run", int(last + 1)))),
            std::string::npos);
  EXPECT_NE(next.find("continued</FONT></CAPTION>"), std::string::npos);
  ExpectLinksResolve(after, dir.Path());
}

// Append counts the bytes the part it continues holds already: a row of
// the new run goes there only where it fits, else in the next parts, each
// within the cap. The earlier run leaves the part it ends in at every fill
// level, from nearly empty to full, part 1 among them. Measured by the
// files' real sizes, up to the end of each part's last row, its ending
// counted, as the cap is: only a table begun after the last row, its
// opening and caption, may take a part past the cap, and the new run begins
// one in the continued part.
TEST(HtmlLogParts, AppendKeepsTheContinuedPartWithinTheCap) {
  constexpr std::size_t kCap = 700;
  for (int earlierRows = 1; earlierRows <= 16; ++earlierRows) {
    SCOPED_TRACE(std::to_string(earlierRows) + " rows before");
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(
        WriteRun(dir.Path(), OpenMode::Overwrite, earlierRows));
    const std::size_t before = ReadParts(dir.Path(), "run").size();
    ASSERT_NO_FATAL_FAILURE(WriteRun(dir.Path(), OpenMode::Append, 10));
    const std::vector<std::string> after = ReadParts(dir.Path(), "run");
    ASSERT_GT(after.size(), before) << "the run went on in new parts";
    for (int k = 1; k <= int(after.size()); ++k) {
      const std::string& part = after[k - 1];
      const std::vector<std::string> rows = Rows(part);
      if (rows.size() < 2) continue;  // a row longer than the cap
      const std::size_t lastRowEnd =
          part.rfind(rows.back()) + rows.back().size();
      const std::size_t pastLastRow = part.size() - lastRowEnd;
      const std::uintmax_t size =
          fs::file_size(dir.Path() / PartFile("run", k));
      EXPECT_LE(size - pastLastRow + PartEnd(PartFile("run", k + 1)).size(),
                kCap)
          << "part " << k << " of " << size << " bytes:\n"
          << part;
    }
  }
}

// After a run with keepParts has removed its oldest parts, part 2 is gone:
// Append still continues the newest part, and numbers on from it.
TEST(HtmlLogParts, AppendAfterKeepPartsContinuesTheNewestPart) {
  testsupport::TempDir dir;
  {
    HtmlLog log;
    tablelog::OpenOptions options = PartOptions(700);
    options.keepParts = 3;
    ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), options));
    ASSERT_TRUE(log.BeginTable(2, "kept", 1, 100, TableAlign::Center));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(log.WriteRow({i, "kept"}));
    ASSERT_TRUE(log.Close());
  }
  const std::vector<std::string> kept = testsupport::FileNames(dir.Path());
  ASSERT_EQ(kept.size(), 3u);
  ASSERT_FALSE(fs::exists(dir.Path() / "run.htm"));
  const std::string newest = kept.back();  // the names sort by number here
  const std::string before = ReadFile(dir.File(newest));
  HtmlLog log;
  tablelog::OpenOptions options = PartOptions(700);
  options.mode = OpenMode::Append;
  options.keepParts = 3;
  ASSERT_TRUE(log.Open(dir.File("run.htm").c_str(), options));
  ASSERT_TRUE(log.BeginTable(2, "appended", 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({0, "appended"}));
  ASSERT_TRUE(log.Close());
  EXPECT_FALSE(fs::exists(dir.Path() / "run.htm"));
  const std::string after = ReadFile(dir.File(newest));
  const std::string continued = WithoutDocumentEnd(before);
  EXPECT_EQ(after.substr(0, continued.size()), continued);
  EXPECT_GT(after.size(), before.size()) << "the newest part is continued";
}

// What an opener of these cases is told: the first part's name; and what
// it was asked for.
struct OpenerRecord {
  std::string first;
  std::vector<std::string> asked;
};

// A stream opener that refuses every part after the first, as a full
// quota would.
std::FILE* FirstPartOnly(const char* name, const char* mode, void* record) {
  auto& opener = *static_cast<OpenerRecord*>(record);
  opener.asked.push_back(name);
  if (name != opener.first) {
    errno = EACCES;
    return nullptr;
  }
  return std::fopen(name, mode);
}

// A stream opener that opens every part with fopen.
std::FILE* EveryPart(const char* name, const char* mode, void* record) {
  static_cast<OpenerRecord*>(record)->asked.push_back(name);
  return std::fopen(name, mode);
}

// What has the next part's name.
enum class InPlace {
  kNothing,
  kFolder,  // from before Open, which leaves it: it is no file of the log's
  kFile,    // made once Open has removed the earlier parts, as by another run
};

struct RefusedPart {
  const char* what;
  HtmlLog::StreamOpener opener;  // null for the log's own fopen
  InPlace inPlace;
  std::errc cause;
};

// The next part cannot be opened: the row that needed it fails with the
// cause, the part before is whole, trailer and link included, and the log
// stays failed. A file of the next part's name is never opened from its
// start: it keeps its bytes, and an opener is not asked for it.
TEST(HtmlLogParts, APartThatCannotBeOpenedFailsTheLog) {
  const std::string others = "another run's part\n";
  for (const RefusedPart& c : {
           RefusedPart{"a folder", nullptr, InPlace::kFolder,
                       std::errc::file_exists},
           RefusedPart{"an opener that refuses it", FirstPartOnly,
                       InPlace::kNothing, std::errc::permission_denied},
           RefusedPart{"a file", nullptr, InPlace::kFile,
                       std::errc::file_exists},
           RefusedPart{"a file, with an opener", EveryPart, InPlace::kFile,
                       std::errc::file_exists},
       }) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    OpenerRecord opener{dir.File("run.htm"), {}};
    const std::string& first = opener.first;
    const fs::path next = dir.Path() / "run.2.htm";
    if (c.inPlace == InPlace::kFolder) {
      fs::create_directories(next / "inside");
    }
    std::string oneDocument;
    {
      HtmlLog log;
      if (c.opener != nullptr) log.SetStreamOpener(c.opener, &opener);
      ASSERT_TRUE(log.Open(first.c_str(), PartOptions(700)));
      if (c.inPlace == InPlace::kFile) {
        testsupport::WriteFile(next.string(), others);
      }
      ASSERT_TRUE(log.BeginTable(2, "rows", 1, 100, TableAlign::Center));
      HtmlLog one;
      ASSERT_TRUE(one.Open(dir.File("one.htm").c_str(), PartOptions(0)));
      ASSERT_TRUE(one.BeginTable(2, "rows", 1, 100, TableAlign::Center));
      int written = 0;
      while (written < 100 && log.WriteRow({written, "row"})) {
        ASSERT_TRUE(one.WriteRow({written, "row"}));
        ++written;
      }
      ASSERT_GT(written, 1);
      ASSERT_LT(written, 100) << "the part never ended";
      EXPECT_EQ(log.Error(), c.cause);
      EXPECT_FALSE(log.WriteRow({"later", "row"}));
      EXPECT_FALSE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));
      EXPECT_FALSE(log.Flush());
      EXPECT_FALSE(log.Close());
      EXPECT_EQ(log.Error(), c.cause);
      ASSERT_TRUE(one.Close());
      oneDocument = ReadFile(dir.File("one.htm"));
    }
    const std::string trailer = testsupport::kTrailer;
    EXPECT_EQ(ReadFile(first),
              oneDocument.substr(0, oneDocument.size() - trailer.size()) +
                  PartEnd("run.2.htm"));
    if (c.inPlace == InPlace::kFile) {
      EXPECT_EQ(ReadFile(next.string()), others);
    } else {
      EXPECT_FALSE(fs::is_regular_file(next));
    }
    if (c.opener == EveryPart) {
      EXPECT_EQ(opener.asked, std::vector<std::string>{first});
    }
  }
}

// Part names, each part linking to the others by its file name alone,
// percent-encoded as a URL and escaped for an attribute; the same whether
// Open is given a name or a path. A cap below every row makes a part of
// each of the three rows.
TEST(HtmlLogParts, PartsAreNamedAfterTheFirst) {
  struct Case {
    std::string name;
    std::vector<std::string> files;  // of the three parts
    std::vector<std::string> links;  // to them, as the parts write them
  };
  const Case cases[] = {
      {"run.htm",
       {"run.htm", "run.2.htm", "run.3.htm"},
       {"run.htm", "run.2.htm", "run.3.htm"}},
      {"run", {"run", "run.2", "run.3"}, {"run", "run.2", "run.3"}},
      {"dir.v1/run",
       {"dir.v1/run", "dir.v1/run.2", "dir.v1/run.3"},
       {"run", "run.2", "run.3"}},
      {"dir.v1/run.log.htm",
       {"dir.v1/run.log.htm", "dir.v1/run.log.2.htm", "dir.v1/run.log.3.htm"},
       {"run.log.htm", "run.log.2.htm", "run.log.3.htm"}},
      {".log", {".log", ".log.2", ".log.3"}, {".log", ".log.2", ".log.3"}},
      {"R&D's.htm",
       {"R&D's.htm", "R&D's.2.htm", "R&D's.3.htm"},
       {"R&amp;D&#39;s.htm", "R&amp;D&#39;s.2.htm", "R&amp;D&#39;s.3.htm"}},
      // What a URL reserves is percent-encoded, or "#" would begin a
      // fragment and "%" an escape.
      {"run #1 100%.htm",
       {"run #1 100%.htm", "run #1 100%.2.htm", "run #1 100%.3.htm"},
       {"run%20%231%20100%25.htm", "run%20%231%20100%25.2.htm",
        "run%20%231%20100%25.3.htm"}},
#ifndef _WIN32
      // Names Windows does not allow, and a UTF-8 name by its bytes, which
      // a narrow name on Windows is not.
      {"a?b\"c:d;e<f>\\g.htm",
       {"a?b\"c:d;e<f>\\g.htm", "a?b\"c:d;e<f>\\g.2.htm",
        "a?b\"c:d;e<f>\\g.3.htm"},
       {"a%3Fb%22c%3Ad%3Be%3Cf%3E%5Cg.htm",
        "a%3Fb%22c%3Ad%3Be%3Cf%3E%5Cg.2.htm",
        "a%3Fb%22c%3Ad%3Be%3Cf%3E%5Cg.3.htm"}},
      {"journ\u00E9e\t~.htm",
       {"journ\u00E9e\t~.htm", "journ\u00E9e\t~.2.htm",
        "journ\u00E9e\t~.3.htm"},
       {"journ%C3%A9e%09~.htm", "journ%C3%A9e%09~.2.htm",
        "journ%C3%A9e%09~.3.htm"}},
#endif
  };
  for (const Case& c : cases) {
    for (const bool byPath : {false, true}) {
      SCOPED_TRACE(c.name + (byPath ? " as a path" : " as a name"));
      testsupport::TempDir dir;
      fs::create_directory(dir.Path() / "dir.v1");
      {
        HtmlLog log;
        const fs::path first = dir.Path() / fs::u8path(c.name);
        const tablelog::OpenOptions options = PartOptions(100);
        ASSERT_TRUE(byPath ? log.Open(first, options)
                           : log.Open(first.string().c_str(), options));
        ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.WriteRow({i}));
        ASSERT_TRUE(log.Close());
      }
      const fs::path folder =
          (dir.Path() / fs::u8path(c.files[0])).parent_path();
      std::vector<std::string> expected;
      for (const std::string& file : c.files) {
        expected.push_back(fs::u8path(file).filename().string());
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(testsupport::FileNames(folder), expected);
      const std::string middle =
          ReadFile((dir.Path() / fs::u8path(c.files[1])).string());
      EXPECT_NE(middle.find(PartLinks(c.links[0], c.links[0])),
                std::string::npos)
          << middle;
      EXPECT_NE(middle.find(PartEnd(c.links[2])), std::string::npos) << middle;
    }
  }
}

// A stream of the caller's has no name to number: the cap does nothing.
TEST(HtmlLogParts, OpenStreamWritesOneDocument) {
  std::string documents[2];
  for (const std::size_t cap : {std::size_t(0), std::size_t(100)}) {
    const testsupport::OutputFile output;
    HtmlLog log;
    ASSERT_TRUE(log.OpenStream(output.Stream(), PartOptions(cap)));
    ASSERT_NO_FATAL_FAILURE(WriteSession(log));
    ASSERT_TRUE(log.Close());
    documents[cap == 0 ? 0 : 1] = output.Text();
  }
  EXPECT_EQ(documents[1], documents[0]);
}

// The stream opener is asked for every part by its name: Append for the
// last part there is, then for each new one.
TEST(HtmlLogParts, TheOpenerIsAskedForEveryPart) {
  testsupport::TempDir dir;
  const fs::path first = dir.Path() / "run.htm";
  std::vector<std::string> opened;
  HtmlLog log;
  log.SetStreamOpener(RecordingOpener, &opened);
  for (const OpenMode mode : {OpenMode::Overwrite, OpenMode::Append}) {
    tablelog::OpenOptions options = PartOptions(100);
    options.mode = mode;
    ASSERT_TRUE(log.Open(first, options));
    ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(log.WriteRow({i}));
    ASSERT_TRUE(log.Close());
  }
  const auto part = [&](int k, const char* mode) {
    return dir.File(PartFile("run", k)) + " " + mode;
  };
  // Where the continued part ends and the next begins is the cap's to say.
  std::vector<std::string> expected = {part(1, "wb"), part(2, "wb"),
                                       part(2, "ab")};
  const int count = int(testsupport::ReadParts(dir.Path(), "run").size());
  ASSERT_GE(count, 3);
  for (int k = 3; k <= count; ++k) expected.push_back(part(k, "wb"));
  EXPECT_EQ(opened, expected);
}

}  // namespace
