// The spdlog sink with real spdlog loggers: the bytes of its document, rows
// from many threads as an HTML5 parser and Chromium read them, flushing,
// and failures handed to spdlog as its own sinks hand theirs.
#include "tablelog/spdlog_sink.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/chromium.h"
#include "support/dom_tree.h"
#include "support/log_parts.h"
#include "support/temp_dir.h"

namespace {

using tablelog::html_log_sink_mt;
using tablelog::html_log_sink_st;
namespace level = spdlog::level;

// Local time is UTC in this program, so that a message's time has one text.
class UtcTime : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
::testing::Environment* const kUtcTime =
    ::testing::AddGlobalTestEnvironment(new UtcTime);

// A message of logger `logger` at `milliseconds` after the epoch, from the
// thread spdlog numbers 4242.
spdlog::details::log_msg Message(long long milliseconds,
                                 level::level_enum severity, const char* logger,
                                 const char* text) {
  const spdlog::log_clock::time_point time(
      std::chrono::duration_cast<spdlog::log_clock::duration>(
          std::chrono::milliseconds(milliseconds)));
  spdlog::details::log_msg message(time, spdlog::source_loc(), logger, severity,
                                   text);
  message.thread_id = 4242;
  return message;
}

const std::string kHeader =
    "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n"
    "<HTML>\n"
    "<HEAD>\n"
    " <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
    "charset=UTF-8\">\n"
    " <TITLE>HTML Log</TITLE>\n"
    "</HEAD>\n"
    "\n"
    "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n"
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n"
    "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">Time<TH BGCOLOR=\"#FFFFFF\">"
    "Level<TH BGCOLOR=\"#FFFFFF\">Logger<TH BGCOLOR=\"#FFFFFF\">Thread"
    "<TH BGCOLOR=\"#FFFFFF\">Message \n";
const std::string kTrailer = "\n</TABLE>\n</BODY>\n</HTML>\n";

// The thread's number, the fourth cell, stands right.
std::string Row(const std::string& background,
                const std::vector<std::string>& texts) {
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    row += (i == 3 ? "<TD ALIGN=\"RIGHT\" BGCOLOR=\"" : "<TD BGCOLOR=\"") +
           background + "\">" + texts[i];
  }
  return row + " \n";
}

// Every field of a message, times within one second and across seconds,
// days and years, each level in its colour or in the alternating ones,
// and the text's markup escaped.
TEST(SpdlogSink, WritesEachMessageAsOneRow) {
  testsupport::TempDir dir;
  const std::string path = dir.File("sink.htm");
  {
    html_log_sink_st sink(path);
    EXPECT_EQ(sink.filename(), path);
    sink.log(Message(1700000000007, level::info, "app", "started <b>&\"'</b>"));
    sink.log(Message(1700000000999, level::warn, "app", "disk 91% full"));
    sink.log(Message(1700000001000, level::err, "db", "lost connection"));
    sink.log(Message(1700000061050, level::critical, "db", "gave up"));
    sink.log(Message(1700000061051, level::debug, "", ""));
    sink.log(Message(946684799500, level::trace, "app", "back in time"));
  }
  const std::string thread = "4242";
  EXPECT_EQ(
      testsupport::ReadFile(path),
      kHeader +
          Row("#F0F0F0", {"2023-11-14 22:13:20.007", "info", "app", thread,
                          "started &lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;"}) +
          Row("#FFE680", {"2023-11-14 22:13:20.999", "warning", "app", thread,
                          "disk 91% full"}) +
          Row("#FF9980", {"2023-11-14 22:13:21.000", "error", "db", thread,
                          "lost connection"}) +
          Row("#FF4D4D", {"2023-11-14 22:14:21.050", "critical", "db", thread,
                          "gave up"}) +
          Row("#F0F0F0", {"2023-11-14 22:14:21.051", "debug", "", thread, ""}) +
          Row("#FFFFFF", {"1999-12-31 23:59:59.500", "trace", "app", thread,
                          "back in time"}) +
          kTrailer);
}

TEST(SpdlogSink, ColoursAreSettable) {
  testsupport::TempDir dir;
  const std::string path = dir.File("colours.htm");
  {
    html_log_sink_st sink(path);
    sink.set_color(level::info, 0x00FF00);
    sink.set_color(level::warn, std::nullopt);
    sink.log(Message(1700000000000, level::info, "a", "green"));
    sink.log(Message(1700000000000, level::warn, "a", "plain"));
    sink.log(Message(1700000000000, level::err, "a", "still its own"));
  }
  const std::string time = "2023-11-14 22:13:20.000";
  EXPECT_EQ(testsupport::ReadFile(path),
            kHeader + Row("#00FF00", {time, "info", "a", "4242", "green"}) +
                Row("#FFFFFF", {time, "warning", "a", "4242", "plain"}) +
                Row("#FF9980", {time, "error", "a", "4242", "still its own"}) +
                kTrailer);
}

// The sink opens its document with the options it is given: in parts, each
// part starts with the sink's header row, so that a part opened alone
// names its columns, and every message lands in one part.
TEST(SpdlogSink, EveryPartStartsWithTheHeaderRow) {
  testsupport::TempDir dir;
  tablelog::OpenOptions options = html_log_sink_st::default_options();
  options.partBytes = 2048;
  constexpr int kMessages = 60;
  {
    html_log_sink_st sink(dir.File("sink.htm"), options);
    for (int i = 0; i < kMessages; ++i) {
      const std::string text = "message " + std::to_string(i);
      sink.log(Message(1700000000000 + i, level::info, "app", text.c_str()));
    }
  }
  const std::vector<std::string> parts =
      testsupport::ReadParts(dir.Path(), "sink");
  ASSERT_GE(parts.size(), 3u);
  const std::string headerRow = kHeader.substr(kHeader.find("<TR"));
  int messages = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::vector<std::string> rows = testsupport::Rows(parts[k]);
    ASSERT_GE(rows.size(), 2u) << "part " << k + 1;
    EXPECT_EQ(rows[0], headerRow) << "part " << k + 1;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      EXPECT_NE(rows[r].find(">message " + std::to_string(messages) + " \n"),
                std::string::npos)
          << rows[r];
      ++messages;
    }
  }
  EXPECT_EQ(messages, kMessages);
}

// One cell as a reader of the document sees it.
struct Cell {
  std::string tag;
  std::string background;
  std::size_t elements = 0;  // child elements: none where text stayed text
  std::string text;
};
using Rows = std::vector<std::vector<Cell>>;

constexpr int kThreads = 4;
constexpr int kMessagesPerThread = 250;
const level::level_enum kLevels[] = {level::trace, level::debug,
                                     level::info,  level::warn,
                                     level::err,   level::critical};

std::string Text(int thread, int message) {
  return "t" + std::to_string(thread) + " #" + std::to_string(message) +
         " <i>not italic</i> & \"q\" 'a' na\u00efve \u2713";
}

// Four threads log through one logger with one sink; returns the thread id
// spdlog gave each.
std::vector<std::size_t> LogFromFourThreads(const std::string& path) {
  std::vector<std::size_t> ids(kThreads);
  auto sink = std::make_shared<html_log_sink_mt>(path);
  spdlog::logger logger("workers", sink);
  logger.set_level(level::trace);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, &ids, t] {
      ids[std::size_t(t)] = spdlog::details::os::thread_id();
      for (int i = 0; i < kMessagesPerThread; ++i) {
        logger.log(kLevels[i % 6], Text(t, i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return ids;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(" \n") + 1);
  return text;
}

// The document holds the header row and then every message once, whole,
// as text, in its thread's order, with its fields and colour.
void ExpectEveryMessage(const Rows& rows, const std::vector<std::size_t>& ids) {
  ASSERT_EQ(rows.size(), std::size_t(kThreads * kMessagesPerThread + 1));
  const char* headings[] = {"Time", "Level", "Logger", "Thread", "Message"};
  ASSERT_EQ(rows[0].size(), 5u);
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(rows[0][c].tag, "th");
    EXPECT_EQ(rows[0][c].text, headings[c]);
  }
  const std::map<level::level_enum, std::string> highlights = {
      {level::warn, "#FFE680"},
      {level::err, "#FF9980"},
      {level::critical, "#FF4D4D"}};
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  std::vector<int> next(kThreads, 0);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<Cell>& row = rows[r];
    ASSERT_EQ(row.size(), 5u) << "row " << r;
    const int t = std::atoi(row[4].text.c_str() + 1);
    ASSERT_TRUE(t >= 0 && t < kThreads) << row[4].text;
    const int i = next[std::size_t(t)]++;
    const level::level_enum severity = kLevels[i % 6];
    const auto highlight = highlights.find(severity);
    const std::string background = highlight != highlights.end()
                                       ? highlight->second
                                   : r % 2 == 0 ? "#FFFFFF"
                                                : "#F0F0F0";
    EXPECT_TRUE(std::regex_match(row[0].text, time)) << row[0].text;
    const std::string levelName(level::to_string_view(severity).data(),
                                level::to_string_view(severity).size());
    EXPECT_EQ(row[1].text, levelName) << "row " << r;
    EXPECT_EQ(row[2].text, "workers");
    EXPECT_EQ(row[3].text, std::to_string(ids[std::size_t(t)]));
    EXPECT_EQ(row[4].text, Text(t, i)) << "row " << r;
    for (const Cell& cell : row) {
      EXPECT_EQ(cell.tag, "td");
      EXPECT_EQ(cell.background, background) << "row " << r;
      EXPECT_EQ(cell.elements, 0u) << "row " << r << ": " << cell.text;
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(next[std::size_t(t)], kMessagesPerThread) << "thread " << t;
  }
}

bool Required(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string Unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return plain;
}

// The rows of the document at `path` as html5lib parses it, through
// html5_rows.py; nullopt, with `errors` saying why, when it cannot.
std::optional<Rows> Html5Rows(const std::string& path, std::string& errors) {
  const std::string command = std::string("'") + TABLELOG_HTML5LIB_PYTHON +
                              "' '" + TABLELOG_HTML5_ROWS_SCRIPT + "' '" +
                              path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    errors = "cannot run " + command;
    return std::nullopt;
  }
  std::string output;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    output.append(chunk, n);
  }
  const int status = pclose(pipe);
  if (status != 0) {
    errors = command + " failed:\n" + output;
    return std::nullopt;
  }
  Rows rows;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::vector<std::string> fields;
    std::size_t from = start;
    for (int f = 0; f < 4; ++f) {
      const std::size_t tab = output.find('\t', from);
      fields.push_back(output.substr(from, tab - from));
      from = tab + 1;
    }
    const std::size_t row = std::stoul(fields[0]);
    if (row >= rows.size()) rows.resize(row + 1);
    rows[row].push_back({fields[1], fields[2], std::stoul(fields[3]),
                         Trimmed(Unescaped(output.substr(from, end - from)))});
  }
  return rows;
}

TEST(SpdlogSink, FourThreadsInAnHtml5Parse) {
  if (std::string(TABLELOG_HTML5LIB_PYTHON).empty()) {
    const char* why =
        "no Python with html5lib was found: install python3-html5lib";
    if (Required("TABLELOG_REQUIRE_HTML5LIB")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  testsupport::TempDir dir;
  const std::string path = dir.File("threads.htm");
  const std::vector<std::size_t> ids = LogFromFourThreads(path);
  std::string errors;
  const std::optional<Rows> rows = Html5Rows(path, errors);
  ASSERT_TRUE(rows) << errors;
  ExpectEveryMessage(*rows, ids);
}

TEST(SpdlogSink, FourThreadsInChromium) {
  const std::optional<testsupport::Chromium> chromium =
      testsupport::Chromium::Find();
  if (!chromium) {
    const char* why =
        "no Chromium found: install chromium, or name the browser in "
        "TABLELOG_CHROMIUM";
    if (testsupport::BrowserRequired()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  testsupport::TempDir dir;
  const std::string path = dir.File("threads.htm");
  const std::vector<std::size_t> ids = LogFromFourThreads(path);
  std::string errors;
  const std::optional<std::string> dom = chromium->DumpDom(path, errors);
  ASSERT_TRUE(dom) << errors;
  const std::optional<testsupport::DomNode> document =
      testsupport::ParseSerializedDom(*dom);
  ASSERT_TRUE(document) << *dom;
  Rows rows;
  for (const testsupport::DomNode* row : document->FindAll("tr")) {
    std::vector<Cell>& cells = rows.emplace_back();
    for (const testsupport::DomNode* cell : row->Elements()) {
      cells.push_back({cell->tag, cell->Attribute("bgcolor").value_or("-"),
                       cell->Elements().size(), Trimmed(cell->TextContent())});
    }
  }
  ExpectEveryMessage(rows, ids);
}

// Threads log warnings through one sink while another changes the warnings'
// colour again and again, the k-th time to kFirstColour + k. Under
// ThreadSanitizer a set_color that wrote the colours without the sink's
// mutex would race with the messages. In every build each message is one
// row in a colour set before it, never older than the row before's, and
// each thread's messages come in its order.
TEST(SpdlogSink, ColoursChangeWhileThreadsLog) {
  constexpr int kLoggers = 3;
  constexpr int kMessages = 2000;
  constexpr std::uint32_t kFirstColour = 0x100000;
  constexpr std::uint32_t kMaxColours = 0xE00000;
  testsupport::TempDir dir;
  const std::string path = dir.File("colours.htm");
  std::uint32_t coloursSet = 0;
  {
    auto sink = std::make_shared<html_log_sink_mt>(path);
    spdlog::logger logger("colours", sink);
    std::atomic<int> loggersLeft{kLoggers};
    std::atomic<bool> firstSet{false};
    std::thread setter([&] {
      for (; coloursSet < kMaxColours && loggersLeft > 0; ++coloursSet) {
        sink->set_color(level::warn, kFirstColour + coloursSet);
        firstSet = true;
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < kLoggers; ++t) {
      loggers.emplace_back([&, t] {
        while (!firstSet) std::this_thread::yield();
        for (int i = 0; i < kMessages; ++i) logger.warn("t{} #{}", t, i);
        --loggersLeft;
      });
    }
    for (std::thread& thread : loggers) thread.join();
    setter.join();
  }

  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#([0-9A-F]{6})\">[-0-9 :.]+"
      "<TD BGCOLOR=\"#\\1\">warning<TD BGCOLOR=\"#\\1\">colours"
      "<TD ALIGN=\"RIGHT\" BGCOLOR=\"#\\1\">\\d+<TD BGCOLOR=\"#\\1\">t(\\d) "
      "#(\\d+) ");
  const std::string document = testsupport::ReadFile(path);
  ASSERT_EQ(document.substr(0, kHeader.size()), kHeader);
  std::istringstream rows(document.substr(kHeader.size()));
  std::vector<int> next(kLoggers, 0);
  unsigned long lastColour = kFirstColour;
  std::string line;
  while (std::getline(rows, line) && line.rfind("<TR", 0) == 0) {
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(line, cells, rowForm)) << line;
    const unsigned long colour = std::stoul(cells[1], nullptr, 16);
    ASSERT_GE(colour, lastColour) << "an older colour: " << line;
    ASSERT_LT(colour, kFirstColour + coloursSet) << "never set: " << line;
    lastColour = colour;
    const int t = std::stoi(cells[2]);
    ASSERT_TRUE(t >= 0 && t < kLoggers) << line;
    ASSERT_EQ(std::stoi(cells[3]), next[std::size_t(t)]++) << line;
  }
  for (int t = 0; t < kLoggers; ++t) {
    EXPECT_EQ(next[std::size_t(t)], kMessages) << "thread " << t;
  }
  EXPECT_EQ(line, "") << "the trailer follows the last row";
}

// Rows wait in the stream's buffer until a flush, which lets a reader see
// them while the document is still open; destruction ends it.
TEST(SpdlogSink, FlushShowsTheRowsBeforeDestruction) {
  testsupport::TempDir dir;
  const std::string path = dir.File("flushed.htm");
  auto logger = std::make_unique<spdlog::logger>(
      "reader", std::make_shared<html_log_sink_mt>(path));
  logger->info("first row");
  EXPECT_EQ(testsupport::ReadFile(path).find("first row"), std::string::npos)
      << "buffered until flushed";
  logger->flush();
  const std::string flushed = testsupport::ReadFile(path);
  EXPECT_NE(flushed.find(">first row \n"), std::string::npos) << flushed;
  EXPECT_EQ(flushed.find("</HTML>"), std::string::npos);
  logger.reset();
  const std::string closed = testsupport::ReadFile(path);
  ASSERT_GE(closed.size(), kTrailer.size());
  EXPECT_EQ(closed.substr(closed.size() - kTrailer.size()), kTrailer);
}

TEST(SpdlogSink, ConstructionThatCannotOpenTheFileThrows) {
  testsupport::TempDir dir;
  const std::string path = dir.File("no such directory/log.htm");
  try {
    html_log_sink_mt sink(path);
    ADD_FAILURE() << "constructed";
  } catch (const spdlog::spdlog_ex& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed opening file " + path + ": " + std::strerror(ENOENT));
  }
}

// A device that refuses every write: the document's start waits in the
// stream's buffer, so the sink is made; the flush and each later message
// fail, and the logger hands each failure to its error handler, with its
// cause, as spdlog's own file sinks do.
TEST(SpdlogSink, FailedWritesGoToTheErrorHandler) {
  const std::string full = "/dev/full";
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no " << full;
  spdlog::logger logger("full", std::make_shared<html_log_sink_st>(full));
  std::vector<std::string> errors;
  logger.set_error_handler(
      [&errors](const std::string& message) { errors.push_back(message); });
  logger.info("buffered");
  EXPECT_TRUE(errors.empty());
  logger.flush();
  logger.info("refused");
  const std::string cause = std::string(": ") + std::strerror(ENOSPC);
  const std::vector<std::string> expected = {
      "Failed flushing file /dev/full" + cause,
      "Failed writing to file /dev/full" + cause};
  EXPECT_EQ(errors, expected);
}

}  // namespace
