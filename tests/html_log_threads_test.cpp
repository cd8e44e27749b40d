// A thread-safe log shared by many threads writes whole, unmixed rows.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // fopencookie, where the C library has it
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;

namespace {

constexpr int kThreads = 8;
constexpr int kRowsPerThread = 4000;

// Each thread writes with a font of its own, so a row holds the thread's
// number in every cell; a mixed row would show two numbers or a broken cell.
std::string ExpectedRow(int thread, const char* background) {
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (const char* text : {"alpha", "beta", "gamma"}) {
    row += std::string("<TD  BGCOLOR=\"") + background + "\"><FONT SIZE=\"" +
           std::to_string(thread) + "\" COLOR=\"#000000\">" + text + "</FONT>";
  }
  return row + " ";
}

int ThreadOf(const std::string& line) {
  const std::string marker = "<FONT SIZE=\"";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return -1;
  return std::atoi(line.c_str() + at + marker.size());
}

TEST(HtmlLogThreads, SharedLogWritesWholeRowsInAlternatingColours) {
  testsupport::TempDir dir;
  const std::string path = dir.File("threads.htm");
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(3, "threads", 1, 100, TableAlign::Center));
    log.SetColumnText(0, "alpha");
    log.SetColumnText(1, "beta");
    log.SetColumnText(2, "gamma");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        const CellFont font(0x000000, t);
        for (int i = 0; i < kRowsPerThread; ++i) log.WriteRow(&font);
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 9; ++i) std::getline(document, line);  // header, table
  std::map<int, int> rowsOf;
  int rows = 0;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    const char* background = rows % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
    const int thread = ThreadOf(line);
    ASSERT_EQ(line, ExpectedRow(thread, background)) << "row " << rows;
    ++rowsOf[thread];
    ++rows;
  }
  EXPECT_EQ(rows, kThreads * kRowsPerThread);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(rowsOf[t], kRowsPerThread) << t;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
}

// What one call of a thread writes: texts that name the thread and the row,
// some rows with a font, some as headers, some with a highlight of their own
// (now and then one of more than six digits).
struct ThreadRow {
  int thread;
  int row;

  bool Header() const { return row % 13 == 0; }
  bool WithFont() const { return row % 5 == 0; }
  std::optional<std::uint32_t> Highlight() const {
    if (row % 11 == 0) return 0x1000000 + std::uint32_t(thread);
    if (row % 7 == 0) return 0x100000 * std::uint32_t(thread + 1) + 0x77;
    return std::nullopt;
  }
  std::vector<std::string> Texts() const {
    const std::string t = "t" + std::to_string(thread);
    const std::string r = "r" + std::to_string(row);
    return {t, r, t + r};
  }
  std::string Line(const std::string& background) const {
    const char* tag = Header() ? "<TH " : "<TD ";
    std::string line = "<TR ALIGN=\"CENTER\">";
    for (const std::string& text : Texts()) {
      line += tag;
      if (WithFont()) line += " ";
      line += "BGCOLOR=\"" + background + "\">";
      line += WithFont() ? "<FONT SIZE=\"" + std::to_string(thread) +
                               "\" COLOR=\"#000000\">" + text + "</FONT>"
                         : text;
    }
    return line + " ";
  }
};

// Reads the thread and row from a line's first cell, "...>tT" and "...>rR".
bool Parse(const std::string& line, ThreadRow& row) {
  const std::size_t t = line.find(">t");
  const std::size_t r = line.find(">r");
  if (t == std::string::npos || r == std::string::npos) return false;
  row.thread = std::atoi(line.c_str() + t + 2);
  row.row = std::atoi(line.c_str() + r + 2);
  return true;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", unsigned(value));
  return text;
}

// Many threads write rows of their own texts into one log at once: every
// row holds one call's texts and style, no row is lost or doubled, each
// thread's rows come in its own order, highlights land exactly on the rows
// that asked for them and the colours of the others alternate in file
// order.
// Writes rows `from` to `to` of thread `t` as rows of texts.
void WriteThreadRows(HtmlLog& log, int t, int from, int to) {
  const CellFont font(0x000000, t);
  for (int i = from; i < to; ++i) {
    const ThreadRow row{t, i};
    const std::vector<std::string> texts = row.Texts();
    const std::string_view views[] = {texts[0], texts[1], texts[2]};
    tablelog::RowStyle style;
    if (row.WithFont()) style.font = &font;
    if (row.Header()) style.kind = RowKind::Header;
    if (row.Highlight()) style.highlight = *row.Highlight();
    if (!log.WriteRow(views, 3, style)) std::abort();
  }
}

// Every row whole, each thread's in its order, colours alternating in the
// file's order; also when one thread writes alone first (an odd number of
// rows, so that the others join on an odd row) and the others join later.
TEST(HtmlLogThreads, RowsOfTextsAreIndivisible) {
  constexpr int kRows = 3000;
  for (const int soloRows : {0, 37}) {
    SCOPED_TRACE("rows written alone first: " + std::to_string(soloRows));
    testsupport::TempDir dir;
    const std::string path = dir.File("texts.htm");
    {
      HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
      ASSERT_TRUE(log.BeginTable(3, nullptr, 1, 100, TableAlign::Center));
      WriteThreadRows(log, 0, 0, soloRows);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t, soloRows] {
          WriteThreadRows(log, t, t == 0 ? soloRows : 0, kRows);
        });
      }
      for (auto& thread : threads) thread.join();
    }

    std::istringstream document(testsupport::ReadFile(path));
    std::string line;
    for (int i = 0; i < 8; ++i) std::getline(document, line);  // header
    std::vector<int> next(kThreads, 0);
    int rows = 0;
    while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
      ThreadRow row{};
      ASSERT_TRUE(Parse(line, row)) << line;
      ASSERT_TRUE(row.thread >= 0 && row.thread < kThreads) << line;
      ASSERT_EQ(row.row, next[row.thread]) << "thread " << row.thread;
      ++next[row.thread];
      const std::string background = row.Highlight() ? Hex(*row.Highlight())
                                     : rows % 2 == 0 ? "#FFFFFF"
                                                     : "#F0F0F0";
      ASSERT_EQ(line, row.Line(background)) << "row " << rows;
      ++rows;
    }
    EXPECT_EQ(rows, kThreads * kRows);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRows) << t;
    EXPECT_EQ(line, "") << "the trailer follows the last row";
  }
}

// The tables one thread makes while others write rows of texts: change `k`
// begins a new table at every third change, alternately of 2 and 3
// columns, and the two changes after it set a pixel width on its first and
// then its last column. Each state has its own bytes in a row with a font
// and in a spanning row.
struct TableState {
  int columns = 0;
  std::string first;  // the first column's width attribute, or ""
  std::string last;   // the last column's

  static TableState After(int change) {
    const int table = change / 3;
    TableState state;
    state.columns = table % 2 == 0 ? 2 : 3;
    if (change % 3 >= 1) state.first = Width(3 * table + 1);
    if (change % 3 >= 2) state.last = Width(3 * table + 2);
    return state;
  }
  static std::string Width(int pixels) {
    return "WIDTH=\"" + std::to_string(pixels) + "\"";
  }
  const std::string& WidthOf(int column) const {
    static const std::string none;
    return column == 0 ? first : column == columns - 1 ? last : none;
  }
};

bool MakeChange(HtmlLog& log, int change) {
  const TableState state = TableState::After(change);
  switch (change % 3) {
    case 0:
      return log.BeginTable(state.columns, nullptr, 1, 100, TableAlign::Center);
    case 1:
      return log.SetColumnWidth(0, 3 * (change / 3) + 1, true);
    default:
      return log.SetColumnWidth(state.columns - 1, 3 * (change / 3) + 2, true);
  }
}

// A row of texts as a table in `state` draws it: with a font, every width
// attribute; spanning, the first column's and the column count.
std::string ShapedRow(const TableState& state, RowKind kind, bool withFont,
                      const std::vector<std::string>& texts,
                      const std::string& background) {
  std::string row = "<TR ALIGN=\"CENTER\">";
  if (kind == RowKind::Span) {
    return row + "<TD " + state.first + " COLSPAN=\"" +
           std::to_string(state.columns) + "\" BGCOLOR=\"#80FF80\">" + texts[0];
  }
  for (int column = 0; column < state.columns; ++column) {
    const std::string text =
        std::size_t(column) < texts.size() ? texts[column] : "";
    if (withFont) {
      row += "<TD " + state.WidthOf(column) + " BGCOLOR=\"" + background +
             "\"><FONT SIZE=\"1\" COLOR=\"#000000\">" + text + "</FONT>";
    } else {
      row += "<TD BGCOLOR=\"" + background + "\">" + text;
    }
  }
  return row + " \n";
}

// Writer `writer`'s row `row`: data rows, some with a font, and spanning
// rows, their first text naming the writer and the row.
struct ShapeRow {
  int writer;
  int row;

  RowKind Kind() const { return row % 3 == 2 ? RowKind::Span : RowKind::Data; }
  bool WithFont() const { return row % 3 == 1; }
  std::vector<std::string> Texts() const {
    const std::string name =
        "w" + std::to_string(writer) + "." + std::to_string(row);
    if (Kind() == RowKind::Span) return {name};
    return {name, "x"};
  }
};

// Splits a document's body into its lines and rows; a spanning row has no
// line end, so the next piece follows it on the same line.
std::vector<std::string> Pieces(const std::string& body) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = body.find('\n', at);
    end = end == std::string::npos ? body.size() : end + 1;
    for (const char* next : {"<TR ALIGN", "</TABLE>"}) {
      end = std::min(end, body.find(next, at + 1));
    }
    pieces.push_back(body.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// Where the log writes: the file it opens, whose block it fills itself, or
// a stream of a stream opener, which buffers the bytes itself, so that
// rows of texts are composed before the lock.
enum class Destination { OwnFile, OpenersStream };

std::FILE* OpenPlainStream(const char* fileName, const char* modeText, void*) {
  return std::fopen(fileName, modeText);
}

void PrintTo(Destination destination, std::ostream* out) {
  *out << (destination == Destination::OwnFile ? "the log's own file"
                                               : "a stream opener's stream");
}

std::string DestinationName(const ::testing::TestParamInfo<Destination>& info) {
  return info.param == Destination::OwnFile ? "OwnFile" : "OpenersStream";
}

class ShapeTest : public ::testing::TestWithParam<Destination> {};
INSTANTIATE_TEST_SUITE_P(HtmlLogThreads, ShapeTest,
                         ::testing::Values(Destination::OwnFile,
                                           Destination::OpenersStream),
                         DestinationName);

// One thread begins tables of 2 and 3 columns and sets their widths, and
// after each change writes a marker row with a font, while others write
// rows of texts: every row has the cells and exactly the width attributes
// of the table it lands in, which shows whether a row composed before the
// lock for an older table was composed again. Between two markers a row
// shows the state of the first or, once the next change is made, of the
// next, and never the older one again. A writer runs at most kRowsPerChange
// rows ahead of the changes, so that tables change among the rows however
// the threads are scheduled.
TEST_P(ShapeTest, RowsOfTextsTakeTheShapeOfTheirTable) {
  constexpr int kWriters = 4;
  constexpr int kRows = 3000;
  constexpr int kRowsPerChange = 250;
  constexpr int kMaxChanges = 3000;
  testsupport::TempDir dir;
  const std::string path = dir.File("shapes.htm");
  const CellFont font(0x000000, 1);
  const auto marker = [&font](HtmlLog& log, int change) {
    tablelog::RowStyle style;
    style.font = &font;
    const std::string text = "m" + std::to_string(change);
    return log.WriteRow({text}, style);
  };
  std::atomic<int> changes{1};  // made, with their markers
  std::atomic<int> failures{0};
  {
    HtmlLog log;
    if (GetParam() == Destination::OpenersStream) {
      log.SetStreamOpener(&OpenPlainStream);
    }
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(MakeChange(log, 0) && marker(log, 0));
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
      threads.emplace_back([&, w] {
        for (int i = 0; i < kRows; ++i) {
          while (changes <= 1 + i / kRowsPerChange) std::this_thread::yield();
          const ShapeRow row{w, i};
          const std::vector<std::string> texts = row.Texts();
          const std::vector<std::string_view> views(texts.begin(), texts.end());
          tablelog::RowStyle style;
          style.kind = row.Kind();
          if (row.WithFont()) style.font = &font;
          if (!log.WriteRow(views.data(), views.size(), style)) ++failures;
        }
        --writersLeft;
      });
    }
    threads.emplace_back([&] {
      for (int change = 1; change < kMaxChanges && writersLeft > 0; ++change) {
        if (!MakeChange(log, change) || !marker(log, change)) ++failures;
        changes = change + 1;
        std::this_thread::yield();
      }
    });
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(failures, 0);

  const std::string document = testsupport::ReadFile(path);
  const std::size_t end = document.size() - testsupport::kTrailer.size();
  ASSERT_EQ(document.substr(0, testsupport::kHeader.size()),
            testsupport::kHeader);
  ASSERT_EQ(document.substr(end), testsupport::kTrailer);
  const std::string opening =
      "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";
  int change = -1;        // of the last marker
  bool advanced = false;  // a row since it showed the next change
  int rowInTable = 0;
  std::vector<int> next(kWriters, 0);
  for (const std::string& piece : Pieces(document.substr(
           testsupport::kHeader.size(), end - testsupport::kHeader.size()))) {
    if (piece == "</TABLE><br>\n") continue;
    if (piece == opening) {
      ASSERT_EQ((change + 1) % 3, 0) << "a table begun by change " << change;
      advanced = true;
      rowInTable = 0;
      continue;
    }
    const std::string background = rowInTable % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
    const std::size_t markerAt = piece.find(">m");
    if (markerAt != std::string::npos) {
      ASSERT_EQ(std::atoi(piece.c_str() + markerAt + 2), change + 1);
      ++change;
      advanced = false;
      ASSERT_EQ(piece, ShapedRow(TableState::After(change), RowKind::Data, true,
                                 {"m" + std::to_string(change)}, background));
      ++rowInTable;
      continue;
    }
    const std::size_t writerAt = piece.find(">w");
    ASSERT_NE(writerAt, std::string::npos) << piece;
    const ShapeRow row{
        std::atoi(piece.c_str() + writerAt + 2),
        std::atoi(piece.c_str() + piece.find('.', writerAt) + 1)};
    ASSERT_TRUE(row.writer >= 0 && row.writer < kWriters) << piece;
    ASSERT_EQ(row.row, next[row.writer]) << piece;
    ++next[row.writer];
    const auto shows = [&](int state) {
      return piece == ShapedRow(TableState::After(state), row.Kind(),
                                row.WithFont(), row.Texts(), background);
    };
    if (advanced || !shows(change)) {
      ASSERT_TRUE(change + 1 < changes && shows(change + 1))
          << "after marker " << change << ": " << piece;
      advanced = true;
    }
    if (row.Kind() != RowKind::Span) ++rowInTable;
  }
  EXPECT_EQ(change + 1, changes) << "every change has its marker";
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kRows) << w;
}

#if defined(__GLIBC__)
// Opens the named file behind a stream whose bytes pass through a function
// of this program, which counts them in memory that ThreadSanitizer
// watches. The C library's own lock on a stream is hidden from it, so only
// here does a flush that reaches the stream without the log's lock race
// with a write of the log from another thread.
struct WatchedStream {
  std::FILE* file;
  long bytes = 0;

  static ssize_t Write(void* self, const char* data, std::size_t size) {
    auto* stream = static_cast<WatchedStream*>(self);
    stream->bytes += long(size);
    return ssize_t(std::fwrite(data, 1, size, stream->file));
  }
  static int Close(void* self) {
    auto* stream = static_cast<WatchedStream*>(self);
    const int closed = std::fclose(stream->file);
    delete stream;
    return closed;
  }
  static std::FILE* Open(const char* fileName, const char* modeText, void*) {
    std::FILE* file = std::fopen(fileName, modeText);
    if (file == nullptr) return nullptr;
    cookie_io_functions_t functions{};
    functions.write = &Write;
    functions.close = &Close;
    return fopencookie(new WatchedStream{file}, "w", functions);
  }
};
#endif

// Highlight colours above 0xFFFFFF, so that none looks like a row colour:
// the k-th highlight set is kSetHighlightBase + k.
constexpr std::uint32_t kSetHighlightBase = 0x1000000;

// Threads that call the log while writers write rows: each calls `call(k)`
// for k = 0, 1, ... up to kMaxCalls while writers are left. Writers wait in
// WaitForSetters until every setter has made its first call, so that a
// setter that starts late still overlaps the rows.
class Setters {
 public:
  static constexpr int kMaxCalls = 20000;

  explicit Setters(int writers) noexcept : writersLeft(writers) {}

  template <class Call>
  void Add(Call call) {
    ++count;
    threads.emplace_back([this, call] {
      for (int k = 0; k < kMaxCalls && writersLeft > 0; ++k) {
        call(k);
        if (k == 0) ++started;
        std::this_thread::yield();
      }
    });
  }
  void WaitForSetters() const {
    while (started < count) std::this_thread::yield();
  }
  void WriterDone() { --writersLeft; }
  void Join() {
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::atomic<int> writersLeft;
  std::atomic<int> started{0};
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
};

// The backgrounds of a table's rows, in file order: a highlight set with
// HighlightNextRow on one row alone and in the order set, every other row
// in the colour of its place.
class Backgrounds {
 public:
  // Checks the next row's background; failures name `line`.
  void Next(unsigned long background, const std::string& line) {
    if (background >= kSetHighlightBase) {
      const long k = long(background - kSetHighlightBase);
      ASSERT_GT(k, lastHighlight) << "each highlight colours one row: " << line;
      lastHighlight = k;
      ++highlighted;
    } else {
      ASSERT_EQ(background, rows % 2 == 0 ? 0xFFFFFFu : 0xF0F0F0u) << line;
    }
    ++rows;
  }
  // Counts a row drawn in a highlight of its own.
  void NextOwn() { ++rows; }

  int Rows() const { return rows; }
  int Highlighted() const { return highlighted; }

 private:
  long lastHighlight = -1;
  int rows = 0;
  int highlighted = 0;
};

// Flushes, auto-flush switched on and off, highlights and widths, each from
// a thread of its own, while others write rows of texts with a font. Under
// ThreadSanitizer any of these calls that touched the log without its lock
// would race with the writers. In every build the document stays whole:
// every row once, in its writer's order, each highlight on at most one row
// and in the order it was set, the other rows alternating, and each
// column's width never older than on a row before.
TEST(HtmlLogThreads, SettingsAndFlushesWhileOthersWrite) {
  constexpr int kWriters = 4;
  constexpr int kRows = 2000;
  testsupport::TempDir dir;
  const std::string path = dir.File("settings.htm");
  std::atomic<int> failures{0};
  {
    HtmlLog log;
#if defined(__GLIBC__)
    log.SetStreamOpener(&WatchedStream::Open);
#endif
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
    Setters setters(kWriters);
    setters.Add([&](int) {
      if (!log.Flush()) ++failures;
    });
    setters.Add([&](int k) { log.SetAutoFlush(k % 2 == 0); });
    setters.Add(
        [&](int k) { log.HighlightNextRow(kSetHighlightBase + unsigned(k)); });
    // Column 0 gets the even pixel widths, column 1 the odd ones, each
    // larger than the last.
    setters.Add([&](int k) {
      if (!log.SetColumnWidth(k % 2, k, true)) ++failures;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        setters.WaitForSetters();
        const CellFont font(0x000000, 1);
        tablelog::RowStyle style;
        style.font = &font;
        for (int i = 0; i < kRows; ++i) {
          const std::string text =
              "w" + std::to_string(w) + "." + std::to_string(i);
          if (!log.WriteRow({text, "x"}, style)) ++failures;
        }
        setters.WriterDone();
      });
    }
    for (std::thread& writer : writers) writer.join();
    setters.Join();
  }
  EXPECT_EQ(failures, 0);

  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\">"
      "<TD (?:WIDTH=\"(\\d+)\")? BGCOLOR=\"#([0-9A-F]+)\">"
      "<FONT SIZE=\"1\" COLOR=\"#000000\">w(\\d+)\\.(\\d+)</FONT>"
      "<TD (?:WIDTH=\"(\\d+)\")? BGCOLOR=\"#\\2\">"
      "<FONT SIZE=\"1\" COLOR=\"#000000\">x</FONT> ");
  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 8; ++i) std::getline(document, line);  // header, table
  std::vector<int> next(kWriters, 0);
  long lastWidth[2] = {-1, -1};
  Backgrounds backgrounds;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(line, cells, rowForm)) << line;
    const int writer = std::stoi(cells[3]);
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
    ASSERT_EQ(std::stoi(cells[4]), next[writer]) << line;
    ++next[writer];
    for (int column = 0; column < 2; ++column) {
      const std::ssub_match& width = cells[column == 0 ? 1 : 5];
      if (!width.matched) {
        ASSERT_EQ(lastWidth[column], -1) << "a width was lost: " << line;
        continue;
      }
      const long pixels = std::stol(width);
      ASSERT_EQ(pixels % 2, column) << line;
      ASSERT_GE(pixels, lastWidth[column]) << line;
      lastWidth[column] = pixels;
    }
    ASSERT_NO_FATAL_FAILURE(
        backgrounds.Next(std::stoul(cells[2], nullptr, 16), line));
  }
  EXPECT_EQ(backgrounds.Rows(), kWriters * kRows);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kRows) << w;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
  EXPECT_GT(backgrounds.Highlighted(), 0);
  EXPECT_GE(lastWidth[0], 0);
}

// Rows of texts that pass the gate of a file's own block, without the log's
// lock, while other threads flush, switch auto-flush on and off and set
// highlights, each of which closes the gate. Under ThreadSanitizer a row
// composed in the block while a flush hands the block on would race with
// it. In every build each row is there once and whole, in its writer's
// order, each highlight on at most one row and in the order it was set, a
// row's own highlight on it alone, and the other rows alternate.
TEST(HtmlLogThreads, RowsPastTheGateWhileOthersFlushAndHighlight) {
  constexpr int kWriters = 4;
  constexpr int kRows = 3000;
  constexpr std::uint32_t kOwnHighlight = 0x00AA00;
  testsupport::TempDir dir;
  const std::string path = dir.File("gate.htm");
  std::atomic<int> failures{0};
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), true, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
    Setters setters(kWriters);
    setters.Add([&](int) {
      if (!log.Flush()) ++failures;
    });
    setters.Add([&](int k) { log.SetAutoFlush(k % 8 == 0); });
    setters.Add(
        [&](int k) { log.HighlightNextRow(kSetHighlightBase + unsigned(k)); });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        setters.WaitForSetters();
        for (int i = 0; i < kRows; ++i) {
          const std::string text =
              "w" + std::to_string(w) + "." + std::to_string(i);
          tablelog::RowStyle style;
          if (i % 17 == 0) style.highlight = kOwnHighlight;
          if (!log.WriteRow({text, "x"}, style)) ++failures;
        }
        setters.WriterDone();
      });
    }
    for (std::thread& writer : writers) writer.join();
    setters.Join();
  }
  EXPECT_EQ(failures, 0);

  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#([0-9A-F]+)\">w(\\d+)\\.(\\d+)"
      "<TD BGCOLOR=\"#\\1\">x ");
  std::istringstream document(testsupport::ReadFile(path));
  std::string line;
  for (int i = 0; i < 8; ++i) std::getline(document, line);  // header, table
  std::vector<int> next(kWriters, 0);
  Backgrounds backgrounds;
  while (std::getline(document, line) && line.rfind("<TR", 0) == 0) {
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(line, cells, rowForm)) << line;
    const int writer = std::stoi(cells[2]);
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
    const int row = std::stoi(cells[3]);
    ASSERT_EQ(row, next[writer]) << line;
    ++next[writer];
    const unsigned long background = std::stoul(cells[1], nullptr, 16);
    if (row % 17 == 0) {
      ASSERT_EQ(background, kOwnHighlight) << line;
      backgrounds.NextOwn();
    } else {
      ASSERT_NO_FATAL_FAILURE(backgrounds.Next(background, line));
    }
  }
  EXPECT_EQ(backgrounds.Rows(), kWriters * kRows);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kRows) << w;
  EXPECT_EQ(line, "") << "the trailer follows the last row";
  EXPECT_GT(backgrounds.Highlighted(), 0);
}

// The log writes its rows without taking the stream's lock for every piece,
// but holds it for the whole row: a thread that flushes every stream of the
// process meanwhile must neither lose nor repeat any byte.
TEST(HtmlLogThreads, RowsStayWholeWhileAnotherThreadFlushesEveryStream) {
  constexpr int kRows = 20000;
  testsupport::TempDir dir;
  const std::string path = dir.File("flushed.htm");
  std::string expected = testsupport::kHeader +
                         "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                         "ALIGN=\"CENTER\">\n";
  {
    HtmlLog log;
    ASSERT_TRUE(log.Open(path.c_str(), false, OpenMode::Overwrite));
    ASSERT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
    log.SetColumnText(0, "alpha");
    log.SetColumnText(1, "beta");
    std::atomic<bool> writing{true};
    std::thread flusher([&writing] {
      while (writing) std::fflush(nullptr);
    });
    for (int i = 0; i < kRows; ++i) {
      log.WriteRow();
      const char* background = i % 2 == 0 ? "#FFFFFF" : "#F0F0F0";
      expected += std::string("<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"") +
                  background + "\">alpha<TD BGCOLOR=\"" + background +
                  "\">beta \n";
    }
    writing = false;
    flusher.join();
  }
  expected += testsupport::kTrailer;
  EXPECT_TRUE(testsupport::ReadFile(path) == expected)
      << "the document differs from its rows";
}

}  // namespace
