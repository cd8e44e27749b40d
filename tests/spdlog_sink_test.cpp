// The spdlog sink with real spdlog loggers: the bytes of its document, rows
// from many threads as an HTML5 parser and Chromium read them, flushing,
// and failures handed to spdlog as its own sinks hand theirs.
#include "tablelog/spdlog_sink.h"

#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
#include "support/http_server.h"
#include "support/log_parts.h"
#include "support/temp_dir.h"

namespace {

using tablelog::html_log_sink_mt;
using tablelog::html_log_sink_st;
using tablelog::SinkColumn;
using tablelog::SinkOptions;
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
                                 const char* text,
                                 spdlog::source_loc source = {}) {
  const spdlog::log_clock::time_point time(
      std::chrono::duration_cast<spdlog::log_clock::duration>(
          std::chrono::milliseconds(milliseconds)));
  spdlog::details::log_msg message(time, source, logger, severity, text);
  message.thread_id = 4242;
  return message;
}

// The document up to its table's first row.
const std::string kDocumentStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<HTML>\n"
    "<HEAD>\n"
    " <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
    "charset=UTF-8\">\n"
    " <TITLE>HTML Log</TITLE>\n"
    "</HEAD>\n"
    "\n"
    "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n"
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"LEFT\">\n";
const std::string kTrailer = "\n</TABLE>\n</BODY>\n</HTML>\n";

// The spanning row that opens the table, across `columns` columns, its
// time as Document puts it. It stands as column 0 does: at the left where
// that is the Message column.
std::string Opening(int columns, bool messageFirst = false) {
  return "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"" + std::to_string(columns) +
         "\"" + (messageFirst ? " ALIGN=\"LEFT\"" : "") +
         " BGCOLOR=\"#80FF80\">Opened TIME";
}

// What the opening row says, with its times and zone as groups.
const std::regex kOpened(
    "Opened (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) "
    "\\((UTC[-+]\\d\\d:\\d\\d)\\), "
    "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC");

// The document at `path`, the time its opening row names put as "TIME":
// that test checks it (OpeningRowSaysWhenTheLogWasOpened).
std::string Document(const std::string& path) {
  return std::regex_replace(testsupport::ReadFile(path), kOpened, "Opened TIME",
                            std::regex_constants::format_first_only);
}

// A header row takes its place in the rows' alternating colours; the
// Message column's heading stands at the left as its cells do.
std::string HeaderRow(const std::vector<std::string>& headings,
                      const std::string& background = "#FFFFFF") {
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (const std::string& heading : headings) {
    const bool message = heading == "Message" || heading == "Formatted message";
    row += std::string("<TH") + (message ? " ALIGN=\"LEFT\"" : "") +
           " BGCOLOR=\"" + background + "\">" + heading;
  }
  return row + " \n";
}

// Where Row finds the Message column: the last one unless said.
constexpr int kLastIsMessage = -1;
constexpr int kNoMessage = -2;

// The sink gives every cell as text, the thread's number too; the Message
// column's cells, the one at `message`, stand at the left.
std::string Row(const std::string& background,
                const std::vector<std::string>& texts,
                int message = kLastIsMessage) {
  if (message == kLastIsMessage) message = int(texts.size()) - 1;
  std::string row = "<TR ALIGN=\"CENTER\">";
  for (std::size_t c = 0; c < texts.size(); ++c) {
    row += std::string("<TD") + (int(c) == message ? " ALIGN=\"LEFT\"" : "") +
           " BGCOLOR=\"" + background + "\">" + texts[c];
  }
  return row + " \n";
}

// The document's start with the default columns' header row.
const std::string kHeader =
    kDocumentStart + Opening(5) +
    HeaderRow({"Time", "Level", "Logger", "Thread", "Message"});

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
      Document(path),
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
    sink.set_color(level::info, 0x1000000);  // no colour: ignored
    sink.set_color(level::warn, std::nullopt);
    sink.set_color(level::critical, 0xFFFFFF);  // the last colour there is
    sink.log(Message(1700000000000, level::info, "a", "green"));
    sink.log(Message(1700000000000, level::warn, "a", "plain"));
    sink.log(Message(1700000000000, level::err, "a", "still its own"));
    sink.log(Message(1700000000000, level::critical, "a", "white"));
  }
  const std::string time = "2023-11-14 22:13:20.000";
  EXPECT_EQ(Document(path),
            kHeader + Row("#00FF00", {time, "info", "a", "4242", "green"}) +
                Row("#FFFFFF", {time, "warning", "a", "4242", "plain"}) +
                Row("#FF9980", {time, "error", "a", "4242", "still its own"}) +
                Row("#FFFFFF", {time, "critical", "a", "4242", "white"}) +
                kTrailer);
}

// A table of column sets: each set's header row and rows, byte for byte,
// with a message from a call site and one without.
TEST(SpdlogSink, WritesTheColumnsOfItsOptions) {
  const spdlog::source_loc site("src/job.cpp", 81, "Run");
  const spdlog::source_loc lineOnly("job.cpp", 7, nullptr);
  struct Case {
    std::vector<SinkColumn> columns;
    std::vector<std::string> headings;
    std::vector<std::string> first;   // info, from `site`
    std::vector<std::string> second;  // warning, from no call site
    std::vector<std::string> third;   // error, from `lineOnly`
  };
  const std::string time = "2023-11-14 22:13:20.007";
  const std::vector<Case> cases = {
      {{SinkColumn::Message}, {"Message"}, {"a &lt;b&gt;"}, {"c"}, {"d"}},
      {{SinkColumn::Source, SinkColumn::Level, SinkColumn::Message},
       {"Source", "Level", "Message"},
       {"job.cpp:81 Run", "info", "a &lt;b&gt;"},
       {"", "warning", "c"},
       {"job.cpp:7", "error", "d"}},
      {{SinkColumn::Thread, SinkColumn::Logger, SinkColumn::Time,
        SinkColumn::Message, SinkColumn::Source, SinkColumn::Level},
       {"Thread", "Logger", "Time", "Message", "Source", "Level"},
       {"4242", "app", time, "a &lt;b&gt;", "job.cpp:81 Run", "info"},
       {"4242", "app", time, "c", "", "warning"},
       {"4242", "db", time, "d", "job.cpp:7", "error"}},
      {{SinkColumn::Level, SinkColumn::Level},
       {"Level", "Level"},
       {"info", "info"},
       {"warning", "warning"},
       {"error", "error"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.headings.size());
    testsupport::TempDir dir;
    const std::string path = dir.File("columns.htm");
    {
      SinkOptions layout;
      layout.columns = test.columns;
      html_log_sink_st sink(path, html_log_sink_st::default_options(), layout);
      sink.log(Message(1700000000007, level::info, "app", "a <b>", site));
      sink.log(Message(1700000000007, level::warn, "app", "c"));
      sink.log(Message(1700000000007, level::err, "db", "d", lineOnly));
    }
    int message = kNoMessage;
    for (std::size_t c = 0; c < test.columns.size(); ++c) {
      if (test.columns[c] == SinkColumn::Message) message = int(c);
    }
    EXPECT_EQ(Document(path),
              kDocumentStart + Opening(int(test.columns.size()), message == 0) +
                  HeaderRow(test.headings) +
                  Row("#F0F0F0", test.first, message) +
                  Row("#FFE680", test.second, message) +
                  Row("#FF9980", test.third, message) + kTrailer);
  }
}

TEST(SpdlogSink, ListsNoColumnsAndThrows) {
  testsupport::TempDir dir;
  const std::string path = dir.File("none.htm");
  SinkOptions layout;
  layout.columns.clear();
  EXPECT_THROW(
      html_log_sink_st(path, html_log_sink_st::default_options(), layout),
      spdlog::spdlog_ex);
}

// The caption is a text of the document: escaped, above the header row.
TEST(SpdlogSink, WritesTheCaptionEscaped) {
  testsupport::TempDir dir;
  const std::string path = dir.File("caption.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Message};
    layout.caption = "build <7> & \"run\" at 12:00";
    html_log_sink_st sink(path, html_log_sink_st::default_options(), layout);
    sink.log(Message(1700000000007, level::info, "app", "one"));
  }
  EXPECT_EQ(Document(path),
            kDocumentStart +
                "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">build &lt;7&gt; "
                "&amp; &quot;run&quot; at 12:00</FONT></CAPTION>\n" +
                Opening(1, true) + HeaderRow({"Message"}) +
                Row("#F0F0F0", {"one"}) + kTrailer);
}

// A message, a logger's name and the caption go through the escaping of
// every cell: a C1 control shows its code, ill-formed UTF-8 and
// noncharacters a U+FFFD each, a character of UTF-8 itself.
TEST(SpdlogSink, WritesOnlyCharactersEveryReaderTakes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("utf8.htm");
  const std::string fffd = "\xEF\xBF\xBD";
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Logger, SinkColumn::Message};
    layout.caption = "run \xEF\xBF\xBE\xC2\x9B";
    html_log_sink_st sink(path, html_log_sink_st::default_options(), layout);
    sink.log(Message(1700000000007, level::info, "db\xFF",
                     "next\xC2\x85line caf\xC3\xA9 \xF0\x9F\x98\x80"));
    sink.log(Message(1700000000008, level::info, "app",
                     "cut \xE2\x82 \xC0\xAF \xED\xA0\x80"));
  }
  EXPECT_EQ(
      Document(path),
      kDocumentStart + "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">run " + fffd +
          "[U+009B]</FONT></CAPTION>\n" + Opening(2) +
          HeaderRow({"Logger", "Message"}) +
          Row("#F0F0F0",
              {"db" + fffd, "next[U+0085]line caf\xC3\xA9 \xF0\x9F\x98\x80"}) +
          Row("#FFFFFF", {"app", "cut " + fffd + " " + fffd + fffd + " " +
                                     fffd + fffd + fffd}) +
          kTrailer);
}

// Sets the zone of local time for its lifetime; the program's is UTC.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) { Set(zone); }
  ~TimeZone() { Set("UTC"); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  static void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
};

// One fixed time, 2023-11-14 22:13:20.007250 UTC, in local time or UTC, to
// the millisecond or the microsecond, in zones east and west of UTC, with
// the zone named in the heading or not.
TEST(SpdlogSink, WritesLocalTimeOrUtc) {
  using spdlog::pattern_time_type;
  struct Case {
    const char* zone;  // POSIX TZ: "TST-01:30" is 01:30 east of UTC
    pattern_time_type type;
    bool zoneInHeading;
    bool microseconds;
    std::string heading;
    std::string time;
  };
  const std::vector<Case> cases = {
      {"UTC", pattern_time_type::local, false, false, "Time",
       "2023-11-14 22:13:20.007"},
      {"UTC", pattern_time_type::local, true, false, "Time (UTC+00:00)",
       "2023-11-14 22:13:20.007"},
      {"TST-01:30", pattern_time_type::local, true, false, "Time (UTC+01:30)",
       "2023-11-14 23:43:20.007"},
      {"TST-01:30", pattern_time_type::local, false, true, "Time",
       "2023-11-14 23:43:20.007250"},
      {"TST+05", pattern_time_type::local, true, true, "Time (UTC-05:00)",
       "2023-11-14 17:13:20.007250"},
      {"TST-01:30", pattern_time_type::utc, false, false, "Time (UTC)",
       "2023-11-14 22:13:20.007"},
      {"TST+05", pattern_time_type::utc, true, true, "Time (UTC)",
       "2023-11-14 22:13:20.007250"},
  };
  const spdlog::log_clock::time_point time(
      std::chrono::duration_cast<spdlog::log_clock::duration>(
          std::chrono::microseconds(1700000000007250)));
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.zone) + " " + test.heading);
    const TimeZone zone(test.zone);
    testsupport::TempDir dir;
    const std::string path = dir.File("time.htm");
    {
      SinkOptions layout;
      layout.columns = {SinkColumn::Time, SinkColumn::Message};
      layout.timeType = test.type;
      layout.zoneInHeading = test.zoneInHeading;
      layout.microseconds = test.microseconds;
      html_log_sink_st sink(path, html_log_sink_st::default_options(), layout);
      spdlog::details::log_msg message(time, {}, "app", level::info, "now");
      sink.log(message);
      // A second later, past the second the sink composed once.
      message.time += std::chrono::seconds(1);
      sink.log(message);
    }
    std::string later = test.time;
    later[18] = char(later[18] + 1);  // 20 seconds, then 21
    EXPECT_EQ(Document(path), kDocumentStart + Opening(2) +
                                  HeaderRow({test.heading, "Message"}) +
                                  Row("#F0F0F0", {test.time, "now"}) +
                                  Row("#FFFFFF", {later, "now"}) + kTrailer);
  }
}

// Sinks that a thread logs to in turn keep their own time: the text a
// thread composes once a second is local time for one and UTC for the
// other.
TEST(SpdlogSink, SinksOfOneThreadKeepTheirOwnTime) {
  const TimeZone zone("TST-01:30");
  testsupport::TempDir dir;
  const std::string localPath = dir.File("local.htm");
  const std::string utcPath = dir.File("utc.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Time};
    html_log_sink_mt local(localPath, html_log_sink_mt::default_options(),
                           layout);
    layout.timeType = spdlog::pattern_time_type::utc;
    html_log_sink_mt utc(utcPath, html_log_sink_mt::default_options(), layout);
    for (int i = 0; i < 2; ++i) {
      local.log(Message(1700000000007, level::info, "app", "a"));
      utc.log(Message(1700000000007, level::info, "app", "a"));
    }
  }
  EXPECT_EQ(Document(localPath),
            kDocumentStart + Opening(1) + HeaderRow({"Time"}) +
                Row("#F0F0F0", {"2023-11-14 23:43:20.007"}, kNoMessage) +
                Row("#FFFFFF", {"2023-11-14 23:43:20.007"}, kNoMessage) +
                kTrailer);
  EXPECT_EQ(Document(utcPath),
            kDocumentStart + Opening(1) + HeaderRow({"Time (UTC)"}) +
                Row("#F0F0F0", {"2023-11-14 22:13:20.007"}, kNoMessage) +
                Row("#FFFFFF", {"2023-11-14 22:13:20.007"}, kNoMessage) +
                kTrailer);
}

// "YYYY-MM-DD HH:MM:SS" read as a time of UTC.
std::time_t SecondsOf(const std::string& text) {
  std::tm calendar{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &calendar.tm_year,
                  &calendar.tm_mon, &calendar.tm_mday, &calendar.tm_hour,
                  &calendar.tm_min, &calendar.tm_sec) != 6) {
    return -1;
  }
  calendar.tm_year -= 1900;
  calendar.tm_mon -= 1;
  return timegm(&calendar);
}

// The row that opens the table says when the sink opened its document, to
// the second: in local time with the zone's offset, and in UTC. It is the
// table's first row, across every column, before the header row.
TEST(SpdlogSink, OpeningRowSaysWhenTheLogWasOpened) {
  struct Case {
    const char* zone;  // POSIX TZ: "TST-01:30" is 01:30 east of UTC
    const char* offset;
    int minutesEast;
  };
  const Case cases[] = {{"UTC", "UTC+00:00", 0},
                        {"TST-01:30", "UTC+01:30", 90},
                        {"TST+05", "UTC-05:00", -300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const TimeZone zone(c.zone);
    testsupport::TempDir dir;
    const std::string path = dir.File("opened.htm");
    const std::time_t before = std::time(nullptr);
    { html_log_sink_st sink(path); }
    const std::time_t after = std::time(nullptr);
    const std::string document = testsupport::ReadFile(path);
    std::smatch opened;
    ASSERT_TRUE(std::regex_search(document, opened, kOpened)) << document;
    EXPECT_EQ(opened[2], c.offset);
    const std::time_t utc = SecondsOf(opened[3]);
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);
    EXPECT_EQ(SecondsOf(opened[1]), utc + c.minutesEast * 60) << "local";
    EXPECT_EQ(Document(path), kHeader + kTrailer);
  }
}

// A preformatted Message column keeps the spaces, tabs and lines of its
// texts, in a fixed-width font, its heading too; an empty message is an
// empty cell.
TEST(SpdlogSink, PreformattedMessageKeepsItsSpaces) {
  testsupport::TempDir dir;
  const std::string path = dir.File("preformatted.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Level, SinkColumn::Message};
    layout.preformattedMessage = true;
    html_log_sink_st sink(path, html_log_sink_st::default_options(), layout);
    sink.log(Message(0, level::info, "app", "    at f()\n  x\ty <z>"));
    sink.log(Message(0, level::info, "app", ""));
  }
  EXPECT_EQ(
      Document(path),
      kDocumentStart + Opening(2) +
          "<TR ALIGN=\"CENTER\"><TH BGCOLOR=\"#FFFFFF\">Level"
          "<TH ALIGN=\"LEFT\" BGCOLOR=\"#FFFFFF\"><TT>Message</TT> \n" +
          Row("#F0F0F0", {"info",
                          "<TT>&nbsp;&nbsp;&nbsp;&nbsp;at f()<BR>&nbsp;&nbsp;x "
                          "&nbsp;&nbsp;&nbsp;&nbsp;y &lt;z&gt;</TT>"}) +
          Row("#FFFFFF", {"info", ""}) + kTrailer);
}

// Where the texts of the sink's rows stand in Chromium: for each row of
// messages, the left and right of the Level cell's text, and of the
// Message cell's text and the left of its content box.
std::vector<std::vector<double>> MessageBoxes(
    const testsupport::Chromium& chromium, const std::string& directory,
    const std::string& document) {
  testsupport::HttpServer server(directory);
  if (!server.Started()) {
    ADD_FAILURE() << server.Error();
    return {};
  }
  testsupport::WriteFile(
      directory + "/frame.htm",
      "<!DOCTYPE html><html><body><iframe src=\"" + document +
          "\" style=\"width: 900px; height: 600px\" onload=\""
          "const d = this.contentDocument, w = this.contentWindow;"
          "const text = c => { const r = d.createRange();"
          " r.selectNodeContents(c); return r.getBoundingClientRect(); };"
          "document.body.dataset.boxes = Array.from(d.querySelectorAll('tr'))"
          ".filter(tr => tr.cells.length == 2 && tr.cells[0].tagName == 'TD')"
          ".map(tr => { const [l, m] = tr.cells; const b ="
          " m.getBoundingClientRect(); return [text(l).left, text(l).right,"
          " text(m).left, text(m).right, b.left + m.clientLeft +"
          " parseFloat(w.getComputedStyle(m).paddingLeft)].join(' '); })"
          ".join(';');\"></iframe></body></html>");
  std::string errors;
  const std::optional<std::string> dom =
      chromium.DumpDomOf(server.Url("frame.htm"), errors);
  if (!dom) {
    ADD_FAILURE() << errors;
    return {};
  }
  const std::optional<testsupport::DomNode> root =
      testsupport::ParseSerializedDom(*dom);
  const std::vector<const testsupport::DomNode*> bodies =
      root ? root->FindAll("body") : std::vector<const testsupport::DomNode*>();
  if (bodies.size() != 1) {
    ADD_FAILURE() << "no page in " << *dom;
    return {};
  }
  std::vector<std::vector<double>> boxes;
  std::istringstream rows(bodies[0]->Attribute("data-boxes").value_or(""));
  for (std::string row; std::getline(rows, row, ';');) {
    std::istringstream numbers(row);
    std::vector<double>& box = boxes.emplace_back();
    for (double value; numbers >> value;) box.push_back(value);
  }
  return boxes;
}

// In a real browser a message's text starts at its cell's left edge, where
// the level's centred text does not; preformatted, a four-space indent is
// four characters wide, so "    x" ends where "abcdx" does.
TEST(SpdlogSink, MessagesStandAtTheLeftInChromium) {
  const std::optional<testsupport::Chromium> chromium =
      testsupport::Chromium::Find();
  if (!chromium) {
    const char* why = testsupport::kNoChromium;
    if (testsupport::BrowserRequired()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  for (const bool preformatted : {false, true}) {
    SCOPED_TRACE(preformatted ? "preformatted" : "plain");
    testsupport::TempDir dir;
    {
      SinkOptions layout;
      layout.columns = {SinkColumn::Level, SinkColumn::Message};
      layout.preformattedMessage = preformatted;
      html_log_sink_st sink(dir.File("sink.htm"),
                            html_log_sink_st::default_options(), layout);
      sink.log(Message(0, level::info, "app", "    x"));
      sink.log(Message(0, level::warn, "app", "abcdx"));
      sink.log(Message(0, level::info, "app", "a much longer message"));
    }
    const std::vector<std::vector<double>> boxes =
        MessageBoxes(*chromium, dir.Path().string(), "sink.htm");
    ASSERT_EQ(boxes.size(), 3u);
    for (const std::vector<double>& box : boxes) {
      ASSERT_EQ(box.size(), 5u);
      EXPECT_NEAR(box[2], box[4], 0.5) << "the message starts at the left";
    }
    EXPECT_GT(std::abs(boxes[0][0] - boxes[1][0]), 1.0)
        << "\"info\" and \"warning\" are centred apart";
    const bool rightsMeet = std::abs(boxes[0][3] - boxes[1][3]) < 0.5;
    EXPECT_EQ(rightsMeet, preformatted)
        << "the indent is four characters wide only when preformatted: "
        << boxes[0][3] << " and " << boxes[1][3];
  }
}

// SPDLOG_INFO gives its file, line and function: the file by its base
// name, as spdlog's %s shows it, or by the path the macro gave, as %g; a
// call without a site leaves the column empty.
TEST(SpdlogSink, SourceColumnShowsTheCallSite) {
  const std::string file = __FILE__;
  const std::string baseName = file.substr(file.rfind('/') + 1);
  ASSERT_NE(baseName, file) << "the macro gives a path";
  for (const bool base : {true, false}) {
    SCOPED_TRACE(base);
    testsupport::TempDir dir;
    const std::string path = dir.File("source.htm");
    SinkOptions layout;
    layout.columns = {SinkColumn::Source, SinkColumn::Message};
    layout.sourceBaseName = base;
    int line = 0;
    {
      auto logger = std::make_shared<spdlog::logger>(
          "source", std::make_shared<html_log_sink_st>(
                        path, html_log_sink_st::default_options(), layout));
      const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
      spdlog::set_default_logger(logger);
      SPDLOG_INFO("from the macro");
      line = __LINE__ - 1;
      logger->info("from a plain call");
      spdlog::set_default_logger(previous);
    }
    EXPECT_EQ(Document(path),
              kDocumentStart + Opening(2) + HeaderRow({"Source", "Message"}) +
                  Row("#F0F0F0", {(base ? baseName : file) + ":" +
                                      std::to_string(line) + " TestBody",
                                  "from the macro"}) +
                  Row("#FFFFFF", {"", "from a plain call"}) + kTrailer);
  }
}

// A pattern or formatter set on the sink fills the Message column, without
// its line end, and a new header row says so before the next row; the
// default pattern spdlog gives the loggers it registers leaves the payload.
TEST(SpdlogSink, FormatterFillsTheMessageColumn) {
  testsupport::TempDir dir;
  const std::string path = dir.File("formatted.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Level, SinkColumn::Message};
    auto sink = std::make_shared<html_log_sink_st>(
        path, html_log_sink_st::default_options(), layout);
    auto logger = std::make_shared<spdlog::logger>("fmt", sink);
    spdlog::initialize_logger(logger);  // spdlog's default pattern
    logger->info("payload <1>");
    logger->set_pattern("[%n/%l] %v");
    logger->warn("payload <2>");
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%v!", spdlog::pattern_time_type::local, "\r\n"));
    logger->info("payload 3");
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>());
    logger->info("payload 4");
    spdlog::drop("fmt");
  }
  EXPECT_EQ(Document(path),
            kDocumentStart + Opening(2) + HeaderRow({"Level", "Message"}) +
                Row("#F0F0F0", {"info", "payload &lt;1&gt;"}) +
                HeaderRow({"Level", "Formatted message"}) +
                Row("#FFE680", {"warning", "[fmt/warning] payload &lt;2&gt;"}) +
                Row("#FFFFFF", {"info", "payload 3!"}) +
                HeaderRow({"Level", "Message"}, "#F0F0F0") +
                Row("#FFFFFF", {"info", "payload 4"}) + kTrailer);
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
  const std::string headerRow =
      HeaderRow({"Time", "Level", "Logger", "Thread", "Message"});
  int messages = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::vector<std::string> rows = testsupport::Rows(parts[k]);
    // Only the first part opens with the row that says when.
    const std::size_t header = k == 0 ? 1 : 0;
    ASSERT_GE(rows.size(), header + 2) << "part " << k + 1;
    if (k == 0) {
      EXPECT_TRUE(std::regex_search(rows[0], kOpened)) << rows[0];
    }
    EXPECT_EQ(rows[header], headerRow) << "part " << k + 1;
    for (std::size_t r = header + 1; r < rows.size(); ++r) {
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

// The document holds the row that says when it was opened, the header row
// and then every message once, whole, as text, in its thread's order, with
// its fields and colour.
void ExpectEveryMessage(const Rows& rows, const std::vector<std::size_t>& ids) {
  ASSERT_EQ(rows.size(), std::size_t(kThreads * kMessagesPerThread + 2));
  ASSERT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(rows[0][0].text.rfind("Opened ", 0), 0u) << rows[0][0].text;
  const char* headings[] = {"Time", "Level", "Logger", "Thread", "Message"};
  ASSERT_EQ(rows[1].size(), 5u);
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(rows[1][c].tag, "th");
    EXPECT_EQ(rows[1][c].text, headings[c]);
  }
  const std::map<level::level_enum, std::string> highlights = {
      {level::warn, "#FFE680"},
      {level::err, "#FF9980"},
      {level::critical, "#FF4D4D"}};
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  std::vector<int> next(kThreads, 0);
  for (std::size_t r = 2; r < rows.size(); ++r) {
    const std::vector<Cell>& row = rows[r];
    ASSERT_EQ(row.size(), 5u) << "row " << r;
    const int t = std::atoi(row[4].text.c_str() + 1);
    ASSERT_TRUE(t >= 0 && t < kThreads) << row[4].text;
    const int i = next[std::size_t(t)]++;
    const level::level_enum severity = kLevels[i % 6];
    const auto highlight = highlights.find(severity);
    // The header row takes place 0, this row place r - 1.
    const std::string background = highlight != highlights.end()
                                       ? highlight->second
                                   : (r - 1) % 2 == 0 ? "#FFFFFF"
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
    const char* why = testsupport::kNoChromium;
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

// In parts, every part is a document an HTML5 parser reads with the
// sink's header row first, its own columns named, and then its share of
// the messages in order.
TEST(SpdlogSink, EveryPartParsesWithTheHeaderRowFirst) {
  if (std::string(TABLELOG_HTML5LIB_PYTHON).empty()) {
    const char* why =
        "no Python with html5lib was found: install python3-html5lib";
    if (Required("TABLELOG_REQUIRE_HTML5LIB")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  testsupport::TempDir dir;
  tablelog::OpenOptions options = html_log_sink_st::default_options();
  options.partBytes = 2048;
  SinkOptions layout;
  layout.columns = {SinkColumn::Level, SinkColumn::Source, SinkColumn::Message,
                    SinkColumn::Time};
  layout.timeType = spdlog::pattern_time_type::utc;
  layout.caption = "run <1>";
  const spdlog::source_loc site("worker.cpp", 12, "Work");
  constexpr int kMessages = 60;
  {
    html_log_sink_st sink(dir.File("sink.htm"), options, layout);
    for (int i = 0; i < kMessages; ++i) {
      const std::string text = "message <" + std::to_string(i) + ">";
      sink.log(
          Message(1700000000000 + i, level::info, "app", text.c_str(), site));
    }
  }
  const char* headings[] = {"Level", "Source", "Message", "Time (UTC)"};
  int messages = 0;
  int parts = 0;
  for (int k = 1;; ++k) {
    const std::string path =
        (dir.Path() / testsupport::PartFile("sink", k)).string();
    if (!std::filesystem::exists(path)) break;
    ++parts;
    std::string errors;
    const std::optional<Rows> rows = Html5Rows(path, errors);
    ASSERT_TRUE(rows) << errors;
    // Only the first part opens with the row that says when.
    const std::size_t header = k == 1 ? 1 : 0;
    ASSERT_GE(rows->size(), header + 2) << "part " << k;
    ASSERT_EQ((*rows)[header].size(), 4u) << "part " << k;
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_EQ((*rows)[header][c].tag, "th") << "part " << k;
      EXPECT_EQ((*rows)[header][c].text, headings[c]) << "part " << k;
    }
    for (std::size_t r = header + 1; r < rows->size(); ++r, ++messages) {
      const std::vector<Cell>& row = (*rows)[r];
      ASSERT_EQ(row.size(), 4u) << "part " << k << " row " << r;
      EXPECT_EQ(row[0].tag, "td");
      EXPECT_EQ(row[1].text, "worker.cpp:12 Work");
      EXPECT_EQ(row[2].text, "message <" + std::to_string(messages) + ">");
    }
  }
  EXPECT_GE(parts, 3);
  EXPECT_EQ(messages, kMessages);
}

// The messages of a document whose columns are Thread and Message, each
// "p<producer> #<number>", as (thread id, producer, number); a row of any
// other form fails the test.
struct Logged {
  std::size_t thread;
  int producer;
  int number;
};
std::vector<Logged> LoggedMessages(const std::string& path) {
  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#([0-9A-F]{6})\">(\\d+)"
      "<TD ALIGN=\"LEFT\" BGCOLOR=\"#\\1\">p(\\d) #(\\d+) \n");
  std::vector<Logged> logged;
  const std::vector<std::string> rows =
      testsupport::Rows(testsupport::ReadFile(path));
  // After the row that says when, and the header row.
  for (std::size_t r = 2; r < rows.size(); ++r) {
    std::smatch cells;
    if (!std::regex_match(rows[r], cells, rowForm)) {
      ADD_FAILURE() << "not a whole row: " << rows[r];
      continue;
    }
    logged.push_back(
        {std::stoul(cells[2]), std::stoi(cells[3]), std::stoi(cells[4])});
  }
  return logged;
}

SinkOptions ThreadAndMessage() {
  SinkOptions layout;
  layout.columns = {SinkColumn::Thread, SinkColumn::Message};
  return layout;
}

// The logger's pool thread writes what a synchronous logger writes from the
// thread that logs: the same bytes, source locations and thread ids too.
TEST(SpdlogSink, AsyncLoggerWritesTheRowsOfASynchronousOne) {
  testsupport::TempDir dir;
  SinkOptions layout;
  layout.columns = {SinkColumn::Level, SinkColumn::Logger, SinkColumn::Thread,
                    SinkColumn::Source, SinkColumn::Message};
  auto logAll = [](spdlog::logger& logger) {
    logger.set_level(level::trace);
    for (int i = 0; i < 300; ++i) {
      logger.log(spdlog::source_loc(__FILE__, __LINE__, "Producer"),
                 kLevels[i % 6], "message {} <{}>", i, i * i);
    }
  };
  const std::string syncPath = dir.File("sync.htm");
  const std::string asyncPath = dir.File("async.htm");
  {
    spdlog::logger logger(
        "same", std::make_shared<html_log_sink_mt>(
                    syncPath, html_log_sink_mt::default_options(), layout));
    logAll(logger);
  }
  {
    auto pool = std::make_shared<spdlog::details::thread_pool>(64, 1);
    auto logger = std::make_shared<spdlog::async_logger>(
        "same",
        std::make_shared<html_log_sink_mt>(
            asyncPath, html_log_sink_mt::default_options(), layout),
        pool);
    logAll(*logger);
    // The pool writes what is queued and joins its thread; the sink then
    // ends its document here, after the join, which ThreadSanitizer sees
    // where it cannot see into spdlog's library.
    pool.reset();
    logger.reset();
  }
  const std::string written = Document(syncPath);
  EXPECT_EQ(testsupport::Rows(written).size(), 302u);
  EXPECT_EQ(Document(asyncPath), written);
}

// Four producers log through one async logger whose queue is far smaller
// than what they log. Blocking, every message arrives exactly once; with
// overrun_oldest the queue drops the oldest messages when full, so what
// arrives is each producer's messages in order and whole, and with the
// pool's count of dropped messages adds up to all of them.
TEST(SpdlogSink, AsyncLoggerWithFourProducers) {
  constexpr int kProducers = 4;
  constexpr int kMessages = 2500;
  const std::pair<spdlog::async_overflow_policy, const char*> policies[] = {
      {spdlog::async_overflow_policy::block, "block"},
      {spdlog::async_overflow_policy::overrun_oldest, "overrun_oldest"}};
  for (const auto& [policy, name] : policies) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    const std::string path = dir.File("async.htm");
    std::vector<std::size_t> ids(kProducers);
    std::size_t dropped = 0;
    {
      auto pool = std::make_shared<spdlog::details::thread_pool>(16, 1);
      auto logger = std::make_shared<spdlog::async_logger>(
          "async",
          std::make_shared<html_log_sink_mt>(
              path, html_log_sink_mt::default_options(), ThreadAndMessage()),
          pool, policy);
      std::vector<std::thread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&logger, &ids, p] {
          ids[std::size_t(p)] = spdlog::details::os::thread_id();
          for (int i = 0; i < kMessages; ++i) logger->info("p{} #{}", p, i);
        });
      }
      for (std::thread& producer : producers) producer.join();
      dropped = pool->overrun_counter();
      pool.reset();
      logger.reset();
    }
    std::vector<int> next(kProducers, 0);
    const std::vector<Logged> logged = LoggedMessages(path);
    for (const Logged& message : logged) {
      ASSERT_TRUE(message.producer >= 0 && message.producer < kProducers);
      const std::size_t p = std::size_t(message.producer);
      EXPECT_EQ(message.thread, ids[p]);
      ASSERT_GE(message.number, next[p]) << "p" << p << " out of order";
      next[p] = message.number + 1;
    }
    EXPECT_EQ(logged.size() + dropped, std::size_t(kProducers * kMessages));
    if (policy == spdlog::async_overflow_policy::block) {
      EXPECT_EQ(dropped, 0u);
    }
  }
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
      "<TD BGCOLOR=\"#\\1\">\\d+<TD ALIGN=\"LEFT\" BGCOLOR=\"#\\1\">"
      "t(\\d) #(\\d+) ");
  const std::string document = Document(path);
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

// A pattern set while threads log: every row before the new header row is
// a payload, every row after it formatted, and each thread's messages come
// in its order.
TEST(SpdlogSink, PatternChangesBetweenRowsWhileThreadsLog) {
  constexpr int kLoggers = 3;
  constexpr int kMessages = 3000;
  testsupport::TempDir dir;
  const std::string path = dir.File("pattern.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Message};
    spdlog::logger logger(
        "pattern", std::make_shared<html_log_sink_mt>(
                       path, html_log_sink_mt::default_options(), layout));
    std::atomic<int> logged{0};
    std::vector<std::thread> loggers;
    for (int t = 0; t < kLoggers; ++t) {
      loggers.emplace_back([&, t] {
        for (int i = 0; i < kMessages; ++i) {
          logger.info("t{} #{}", t, i);
          ++logged;
        }
      });
    }
    while (logged < kMessages) std::this_thread::yield();
    logger.set_pattern("~%v");
    for (std::thread& thread : loggers) thread.join();
  }
  const std::vector<std::string> rows =
      testsupport::Rows(testsupport::ReadFile(path));
  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\"><TD ALIGN=\"LEFT\" BGCOLOR=\"#[0-9A-F]{6}\">"
      "(~?)t(\\d) #(\\d+) \n");
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], HeaderRow({"Message"})) << "after the row that says when";
  std::vector<int> next(kLoggers, 0);
  int headers = 0;
  for (std::size_t r = 2; r < rows.size(); ++r) {
    if (testsupport::IsHeaderRow(rows[r])) {
      EXPECT_NE(rows[r].find(">Formatted message \n"), std::string::npos);
      ++headers;
      continue;
    }
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(rows[r], cells, rowForm)) << rows[r];
    EXPECT_EQ(cells[1] == "~", headers == 1) << rows[r];
    const std::size_t t = std::stoul(cells[2]);
    ASSERT_LT(t, std::size_t(kLoggers));
    ASSERT_EQ(std::stoi(cells[3]), next[t]++) << rows[r];
  }
  EXPECT_EQ(headers, 1);
  for (int t = 0; t < kLoggers; ++t) {
    EXPECT_EQ(next[std::size_t(t)], kMessages) << "thread " << t;
  }
}

// What CountsThreadsInside saw.
struct FormatterWatch {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  // Plain, as the state of spdlog's pattern formatter is (its cache of the
  // last second's text, in a library ThreadSanitizer does not watch).
  int formatted = 0;
};

// A formatter that keeps state as spdlog's do. It counts the threads inside
// it and lingers there, so that a second thread let in at once would come
// in meanwhile.
class CountsThreadsInside final : public spdlog::formatter {
 public:
  explicit CountsThreadsInside(std::shared_ptr<FormatterWatch> watch)
      : watch_(std::move(watch)) {}

  void format(const spdlog::details::log_msg& msg,
              spdlog::memory_buf_t& dest) override {
    if (watch_->inside.fetch_add(1) != 0) ++watch_->overlaps;
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
    ++watch_->formatted;
    pattern_.format(msg, dest);
    watch_->inside.fetch_sub(1);
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<CountsThreadsInside>(watch_);
  }

 private:
  std::shared_ptr<FormatterWatch> watch_;
  spdlog::pattern_formatter pattern_{"%Y-%m-%d %H:%M:%S %v"};
};

// spdlog's formatters serve one message at a time: threads logging through
// a sink with a formatter take turns in it. A formatter that let two in at
// once counts an overlap in every build, and under ThreadSanitizer its
// state races. Every row is formatted, each thread's in order.
TEST(SpdlogSink, ThreadsTakeTurnsInTheFormatter) {
  constexpr int kLoggers = 3;
  constexpr int kMessages = 300;
  testsupport::TempDir dir;
  const std::string path = dir.File("formatter.htm");
  const auto watch = std::make_shared<FormatterWatch>();
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Message};
    auto sink = std::make_shared<html_log_sink_mt>(
        path, html_log_sink_mt::default_options(), layout);
    sink->set_formatter(std::make_unique<CountsThreadsInside>(watch));
    spdlog::logger logger("turns", sink);
    std::vector<std::thread> loggers;
    for (int t = 0; t < kLoggers; ++t) {
      loggers.emplace_back([&, t] {
        for (int i = 0; i < kMessages; ++i) logger.info("t{} #{}", t, i);
      });
    }
    for (std::thread& thread : loggers) thread.join();
  }
  EXPECT_EQ(watch->overlaps, 0) << "threads were inside the formatter at once";
  // And the sink's look at the formatter when it was set.
  EXPECT_EQ(watch->formatted, kLoggers * kMessages + 1);
  const std::vector<std::string> rows =
      testsupport::Rows(testsupport::ReadFile(path));
  ASSERT_EQ(rows.size(), std::size_t(2 + kLoggers * kMessages));
  EXPECT_EQ(rows[1], HeaderRow({"Formatted message"}));
  const std::regex rowForm(
      "<TR ALIGN=\"CENTER\"><TD ALIGN=\"LEFT\" BGCOLOR=\"#[0-9A-F]{6}\">"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d t(\\d) #(\\d+) \n");
  std::vector<int> next(kLoggers, 0);
  for (std::size_t r = 2; r < rows.size(); ++r) {
    std::smatch cells;
    ASSERT_TRUE(std::regex_match(rows[r], cells, rowForm)) << rows[r];
    const std::size_t t = std::stoul(cells[1]);
    ASSERT_LT(t, std::size_t(kLoggers));
    ASSERT_EQ(std::stoi(cells[2]), next[t]++) << rows[r];
  }
}

// A thread's last destructors may still log: past the end of the texts the
// sink keeps for the thread, the message is written with the sink's own.
TEST(SpdlogSink, LogsFromAThreadsLastDestructors) {
  struct LogsWhenDestroyed {
    spdlog::logger* logger = nullptr;
    ~LogsWhenDestroyed() {
      if (logger != nullptr) logger->info("from the thread's end");
    }
  };
  testsupport::TempDir dir;
  const std::string path = dir.File("ending.htm");
  {
    SinkOptions layout;
    layout.columns = {SinkColumn::Source, SinkColumn::Message};
    spdlog::logger logger(
        "ending", std::make_shared<html_log_sink_mt>(
                      path, html_log_sink_mt::default_options(), layout));
    logger.info("first");
    std::thread([&logger] {
      // Made before the sink's texts of this thread, so destroyed after.
      static thread_local LogsWhenDestroyed last;
      last.logger = &logger;
      logger.log(spdlog::source_loc("thread.cpp", 3, "Run"), level::info,
                 "from the thread");
    }).join();
  }
  EXPECT_EQ(Document(path),
            kDocumentStart + Opening(2) + HeaderRow({"Source", "Message"}) +
                Row("#F0F0F0", {"", "first"}) +
                Row("#FFFFFF", {"thread.cpp:3 Run", "from the thread"}) +
                Row("#F0F0F0", {"", "from the thread&#39;s end"}) + kTrailer);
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

// A file that cannot be opened, and one that Append finds holding bytes of
// no log's (which it leaves as they are), each throw with their cause.
TEST(SpdlogSink, ConstructionThatCannotOpenTheFileThrows) {
  testsupport::TempDir dir;
  const std::string missing = dir.File("no such directory/log.htm");
  const std::string notes = dir.File("notes.json");
  const std::string kNotes = "{\"keep\": true}\n";
  std::FILE* file = std::fopen(notes.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(kNotes.data(), 1, kNotes.size(), file), kNotes.size());
  ASSERT_EQ(std::fclose(file), 0);
  tablelog::OpenOptions append = html_log_sink_mt::default_options();
  append.mode = tablelog::OpenMode::Append;
  for (const auto& [path, cause] :
       {std::pair(missing, ENOENT), std::pair(notes, EEXIST)}) {
    SCOPED_TRACE(path);
    try {
      html_log_sink_mt sink(path, append);
      ADD_FAILURE() << "constructed";
    } catch (const spdlog::spdlog_ex& error) {
      EXPECT_EQ(std::string(error.what()),
                "Failed opening file " + path + ": " + std::strerror(cause));
    }
  }
  EXPECT_EQ(testsupport::ReadFile(notes), kNotes);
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
