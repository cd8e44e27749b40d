#ifndef TABLELOG_SPDLOG_SINK_H_
#define TABLELOG_SPDLOG_SINK_H_

// An spdlog sink that writes a table log. Only a program that includes this
// header needs spdlog; it links spdlog itself (spdlog::spdlog).

#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os.h>
#include <spdlog/formatter.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tablelog/html_log.h"

namespace tablelog {

// What a column of a sink's table holds for each message.
enum class SinkColumn : int {
  Time,     // its time: "YYYY-MM-DD HH:MM:SS.mmm", or to the microsecond
  Level,    // spdlog's name of its level: "info", "warning"
  Logger,   // the name of the logger it came through
  Thread,   // the id spdlog gives the thread that logged it
  Source,   // its call site, "file:line function", as SPDLOG_INFO and the
            // other macros give it; empty for a call that gave none
  Message,  // its text: the payload, or what a formatter set on the sink
            // makes of the message; it stands at the cell's left
};

// How a sink lays out its table. The defaults give the five columns Time
// (local), Level, Logger, Thread and Message, without a caption.
struct SinkOptions {
  // The columns in order; the header row names each. At least one.
  std::vector<SinkColumn> columns = {SinkColumn::Time, SinkColumn::Level,
                                     SinkColumn::Logger, SinkColumn::Thread,
                                     SinkColumn::Message};
  // Local time or UTC, as in spdlog's patterns. UTC is named in the time's
  // heading, "Time (UTC)".
  spdlog::pattern_time_type timeType = spdlog::pattern_time_type::local;
  // Local time's heading names its zone too, as the offset from UTC that it
  // had when the sink was made: "Time (UTC+01:00)". Off, it reads "Time".
  bool zoneInHeading = false;
  // Times to the microsecond instead of the millisecond.
  bool microseconds = false;
  // The table's caption, a text like any other of the document (escaped
  // under the sink's default options); empty writes none.
  std::string caption;
  // The Message column's texts in a fixed-width font, with every space,
  // tab and line break kept (ColumnStyle::Preformatted), so that a stack
  // trace or a table a program printed reads as in a terminal. Off by
  // default: most messages are prose, which reads better in the page's
  // font and wraps where the cell ends.
  bool preformattedMessage = false;
  // The Source column names the file by its base name, as spdlog's %s
  // does ("job.cpp:81 Run"); off, by the path the call site gave, as %g
  // does ("src/job.cpp:81 Run").
  bool sourceBaseName = true;
};

// Writes every message it is given as one row of a table, with the columns
// that its SinkOptions list. Warnings, errors and critical messages are
// drawn in colours of their own. Construction opens the document, begins
// the table and writes a spanning row that says when: "Opened 2024-05-01
// 12:00:00 (UTC+02:00), 2024-05-01 10:00:00 UTC". The header row is
// written before the first message's row, or at a flush or the end,
// whichever comes first. Destruction ends the document. A document in
// parts starts each part with the header row; only the first part says
// when the log was opened, and a part's end says nothing of how long it
// has been open, which only the log's core could write there.
//
// As spdlog's file sinks do, construction throws spdlog::spdlog_ex when
// the document cannot be started, and a message or flush that cannot be
// written throws it to the logger, which hands it to its error handler.
//
// The Message column holds the payload unless a formatter is set on the
// sink (set_pattern, set_formatter, or the logger's or spdlog's own): then
// it holds what the formatter makes of the message, without its line end,
// and its heading reads "Formatted message". A changed heading is written
// as a new header row before the next row. spdlog's default pattern, which
// spdlog gives every logger it registers, leaves the payload.
//
// html_log_sink_mt may be shared by any number of threads and loggers;
// html_log_sink_st only by one thread at a time. An spdlog::async_logger
// over either writes the same rows from its pool's thread.
//
// html_log_sink_mt opens its document thread-safe, and its messages take
// no lock of the sink's: they go to the log as rows of given texts, which
// threads add side by side. The sink's mutex serialises only what changes
// its settings (colours, formatter, header row), and while a change waits
// for the rows under way, and while a formatter is set (spdlog's
// formatters serve one message at a time), messages take it too.
template <typename Mutex>
class html_log_sink final : public spdlog::sinks::sink {
 public:
  // What a sink opens its document with unless given other options: texts
  // escaped, so that markup in a message arrives as text, and the UTF-8
  // character set declared, as spdlog's messages are UTF-8.
  static OpenOptions default_options() noexcept {
    OpenOptions options;
    options.escapeTexts = true;
    options.declareUtf8 = true;
    return options;
  }

  explicit html_log_sink(const spdlog::filename_t& filename,
                         const OpenOptions& options = default_options(),
                         SinkOptions layout = {})
      : filename_(filename), layout_(std::move(layout)) {
    if (layout_.columns.empty()) {
      fail("No columns for file ", 0);
    }
    time_heading_ = time_heading(layout_);
    OpenOptions documentOptions = options;
    if (kShared) documentOptions.threadSafe = true;
    if (!document_.Open(std::filesystem::path(filename), documentOptions)) {
      fail("Failed opening file ", document_.Error().value());
    }
    const char* caption =
        layout_.caption.empty() ? nullptr : layout_.caption.c_str();
    if (!document_.BeginTable(int(layout_.columns.size()), caption, 1, 100,
                              TableAlign::Left) ||
        !set_message_style() || !write_opening()) {
      fail("Failed writing to file ", document_.Error().value());
    }
    colors_[spdlog::level::warn] = 0xFFE680;
    colors_[spdlog::level::err] = 0xFF9980;
    colors_[spdlog::level::critical] = 0xFF4D4D;
  }

  html_log_sink(const html_log_sink&) = delete;
  html_log_sink& operator=(const html_log_sink&) = delete;

  // A table without its header row still gets one, so that every document
  // names its columns.
  ~html_log_sink() override {
    if (header_due()) (void)write_header(texts_);
  }

  const spdlog::filename_t& filename() const noexcept { return filename_; }

  void log(const spdlog::details::log_msg& msg) final {
    if constexpr (kShared) {
      RowTexts* own = thread_texts();
      if (own != nullptr) {
        const RowUnderWay row(rows_under_way_[own->counter].rows);
        if (!locked_.load()) {
          write_row(msg, *own);
          return;
        }
      }
    }
    std::lock_guard<Mutex> hold(mutex_);
    if (header_due()) {
      if (!write_header(texts_))
        fail("Failed writing to file ", document_.Error().value());
      unlock_rows();
    }
    write_row(msg, texts_);
  }

  void flush() final {
    std::lock_guard<Mutex> hold(mutex_);
    if ((header_due() && !write_header(texts_)) || !document_.Flush())
      fail("Failed flushing file ", document_.Error().value());
    unlock_rows();
  }

  void set_pattern(const std::string& pattern) final {
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
  }

  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) final {
    const SettingsChange change(*this);
    formats_ = formatter != nullptr && !is_spdlog_default(*formatter);
    formatter_ = std::move(formatter);
  }

  // Draws the rows of `level` in `color`; nullopt draws them in the
  // alternating colours of the other rows. A row is drawn in the colour its
  // level had when the row took its place. A colour above 0xFFFFFF, which a
  // document of valid markup would refuse with the row, is ignored: the
  // level keeps the colour it had.
  void set_color(spdlog::level::level_enum level,
                 std::optional<RgbColor> color) {
    if (color && color->value > 0xFFFFFF) return;
    const SettingsChange change(*this);
    if (std::size_t(level) < colors_.size())
      colors_[std::size_t(level)] = color;
  }

 private:
  static constexpr bool kShared =
      !std::is_same_v<Mutex, spdlog::details::null_mutex>;
  static constexpr std::size_t kCounters = kShared ? 16 : 1;

  // What one message's cells are composed in: the sink's own under its
  // mutex (and in html_log_sink_st), each thread's own for the messages of
  // html_log_sink_mt that take no lock.
  struct RowTexts {
    // Which of a sink's counters of rows under way counts this thread's.
    std::size_t counter = 0;
    std::vector<std::string_view> cells;
    spdlog::memory_buf_t formatted;
    std::string source;
    // The last thread's id as text: a thread's own texts see few others.
    std::size_t threadId = 0;
    std::size_t threadLength = 0;
    char thread[24] = {};
    // The time up to the second's fraction, composed once a second.
    std::chrono::time_point<spdlog::log_clock, std::chrono::seconds> second;
    bool utc = false;  // which the second's text is in
    char time[64] = {};
    std::size_t timeLength = 0;
  };

  // This thread's texts; null once they are destroyed, for a message
  // logged while the thread's objects are (a static's destructor, say),
  // which then takes the mutex and the sink's own.
  static RowTexts* thread_texts() noexcept {
    static thread_local bool destroyed = false;
    struct Owned {
      Owned() {
        static std::atomic<std::size_t> threads{0};
        texts.counter = threads.fetch_add(1) % kCounters;
      }
      Owned(const Owned&) = delete;
      Owned& operator=(const Owned&) = delete;
      ~Owned() { destroyed = true; }
      RowTexts texts;
    };
    if (destroyed) return nullptr;
    static thread_local Owned owned;
    return &owned.texts;
  }

  // Counts a row that may take no lock while it is written.
  class RowUnderWay {
   public:
    explicit RowUnderWay(std::atomic<int>& count) noexcept : count_(count) {
      count_.fetch_add(1);
    }
    ~RowUnderWay() { count_.fetch_sub(1); }
    RowUnderWay(const RowUnderWay&) = delete;
    RowUnderWay& operator=(const RowUnderWay&) = delete;

   private:
    std::atomic<int>& count_;
  };

  // Holds the sink's mutex, sends every new message to it, and waits until
  // the rows already under way are written: settings then change between
  // rows, and a row that takes its place after another never has older
  // settings.
  class SettingsChange {
   public:
    explicit SettingsChange(html_log_sink& sink)
        : sink_(sink), hold_(sink.mutex_) {
      if constexpr (kShared) {
        sink_.locked_.store(true);
        for (const Counter& counter : sink_.rows_under_way_) {
          while (counter.rows.load() != 0) std::this_thread::yield();
        }
      }
    }
    ~SettingsChange() { sink_.unlock_rows(); }
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

   private:
    html_log_sink& sink_;
    std::lock_guard<Mutex> hold_;
  };

  // Under the mutex: messages go without it again unless they need it.
  void unlock_rows() noexcept {
    if constexpr (kShared) locked_.store(header_due() || formats_);
  }

  void write_row(const spdlog::details::log_msg& msg, RowTexts& texts) {
    RowStyle style;
    if (std::size_t(msg.level) < colors_.size()) {
      style.highlight = colors_[std::size_t(msg.level)];
    }
    texts.cells.resize(layout_.columns.size());
    for (std::size_t c = 0; c < texts.cells.size(); ++c) {
      texts.cells[c] = cell(layout_.columns[c], msg, texts);
    }
    if (!document_.WriteRow(texts.cells.data(), texts.cells.size(), style)) {
      fail("Failed writing to file ", document_.Error().value());
    }
  }

  // The Message column stands at the left, and is preformatted where the
  // layout says so.
  bool set_message_style() noexcept {
    for (std::size_t c = 0; c < layout_.columns.size(); ++c) {
      if (layout_.columns[c] != SinkColumn::Message) continue;
      const int column = int(c);
      if (!document_.SetColumnAlign(column, CellAlign::Left) ||
          (layout_.preformattedMessage &&
           !document_.SetColumnStyle(column, ColumnStyle::Preformatted))) {
        return false;
      }
    }
    return true;
  }

  // A calendar time as "YYYY-MM-DD HH:MM:SS".
  static std::string calendar_text(const std::tm& calendar) {
    char text[64];
    const int length = std::snprintf(
        text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
        calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
        calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
    return std::string(text, length > 0 ? std::size_t(length) : 0);
  }

  // The offset of local time from UTC at `calendar`, as "UTC+01:00".
  static std::string zone_text(const std::tm& calendar) {
    const int offset = spdlog::details::os::utc_minutes_offset(calendar);
    const int minutes = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "UTC%c%02d:%02d", offset < 0 ? '-' : '+',
                  minutes / 60 % 100, minutes % 60);
    return zone;
  }

  // The spanning row that opens the table: when the log was opened, in
  // local time with its offset, and in UTC.
  bool write_opening() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = spdlog::details::os::localtime(now);
    const std::string text =
        "Opened " + calendar_text(local) + " (" + zone_text(local) + "), " +
        calendar_text(spdlog::details::os::gmtime(now)) + " UTC";
    RowStyle span;
    span.kind = RowKind::Span;
    const std::string_view cell = text;
    return document_.WriteRow(&cell, 1, span);
  }

  // spdlog's views are {fmt}'s or the standard's, as spdlog was built.
  template <typename Text>
  static std::string_view view(const Text& text) noexcept {
    return std::string_view(text.data(), text.size());
  }

  static std::string time_heading(const SinkOptions& layout) {
    if (layout.timeType == spdlog::pattern_time_type::utc) return "Time (UTC)";
    if (!layout.zoneInHeading) return "Time";
    return "Time (" + zone_text(spdlog::details::os::localtime()) + ")";
  }

  std::string_view heading(SinkColumn column) const noexcept {
    switch (column) {
      case SinkColumn::Time:
        return time_heading_;
      case SinkColumn::Level:
        return "Level";
      case SinkColumn::Logger:
        return "Logger";
      case SinkColumn::Thread:
        return "Thread";
      case SinkColumn::Source:
        return "Source";
      case SinkColumn::Message:
        return formats_ ? "Formatted message" : "Message";
    }
    return {};
  }

  std::string_view cell(SinkColumn column, const spdlog::details::log_msg& msg,
                        RowTexts& texts) {
    switch (column) {
      case SinkColumn::Time:
        return format_time(msg.time, texts);
      case SinkColumn::Level:
        return view(spdlog::level::to_string_view(msg.level));
      case SinkColumn::Logger:
        return view(msg.logger_name);
      case SinkColumn::Thread:
        return format_thread(msg.thread_id, texts);
      case SinkColumn::Source:
        return format_source(msg.source, layout_.sourceBaseName, texts);
      case SinkColumn::Message:
        return formats_ ? format_message(msg, texts) : view(msg.payload);
    }
    return {};
  }

  // Before the first row, and again when the Message column's heading has
  // changed since the last header row.
  bool header_due() const noexcept {
    return !header_written_ || header_formats_ != formats_;
  }

  bool write_header(RowTexts& texts) {
    texts.cells.resize(layout_.columns.size());
    for (std::size_t c = 0; c < texts.cells.size(); ++c) {
      texts.cells[c] = heading(layout_.columns[c]);
    }
    RowStyle header;
    header.kind = RowKind::Header;
    if (!document_.WriteRow(texts.cells.data(), texts.cells.size(), header))
      return false;
    header_written_ = true;
    header_formats_ = formats_;
    return true;
  }

  // spdlog's default pattern, told by what it makes of a message.
  static bool is_spdlog_default(spdlog::formatter& formatter) {
    const spdlog::details::log_msg probe(
        spdlog::log_clock::time_point(),
        spdlog::source_loc("probe.cpp", 1, "probe"), "probe",
        spdlog::level::info, "probe");
    spdlog::memory_buf_t given;
    spdlog::memory_buf_t spdlogs;
    formatter.format(probe, given);
    spdlog::pattern_formatter().format(probe, spdlogs);
    return view(given) == view(spdlogs);
  }

  // Under the mutex, which every message takes while a formatter is set.
  std::string_view format_message(const spdlog::details::log_msg& msg,
                                  RowTexts& texts) {
    texts.formatted.clear();
    formatter_->format(msg, texts.formatted);
    std::string_view text = view(texts.formatted);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
  }

  static std::string_view format_thread(std::size_t id,
                                        RowTexts& texts) noexcept {
    if (texts.threadLength == 0 || id != texts.threadId) {
      const auto end =
          std::to_chars(std::begin(texts.thread), std::end(texts.thread), id)
              .ptr;
      texts.threadId = id;
      texts.threadLength = std::size_t(end - texts.thread);
    }
    return std::string_view(texts.thread, texts.threadLength);
  }

  // What follows the file's last folder separator, as spdlog's %s shows it.
  static std::string_view base_name(std::string_view path) noexcept {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of("\\/");
#else
    const std::size_t separator = path.rfind('/');
#endif
    return separator == std::string_view::npos ? path
                                               : path.substr(separator + 1);
  }

  static std::string_view format_source(const spdlog::source_loc& source,
                                        bool baseName, RowTexts& texts) {
    std::string& text = texts.source;
    text.clear();
    if (source.empty()) return text;
    const std::string_view file =
        source.filename != nullptr ? source.filename : "";
    text += baseName ? base_name(file) : file;
    char line[16];
    const auto end =
        std::to_chars(std::begin(line), std::end(line), source.line).ptr;
    text += ':';
    text.append(line, end);
    if (source.funcname != nullptr && *source.funcname != '\0') {
      text += ' ';
      text += source.funcname;
    }
    return text;
  }

  // The time of a message down to the millisecond or microsecond. Only
  // those digits change within a second, so the rest is composed once a
  // second: localtime is the costly part.
  std::string_view format_time(spdlog::log_clock::time_point time,
                               RowTexts& texts) const {
    using std::chrono::seconds;
    const auto second = std::chrono::floor<seconds>(time);
    const bool utc = layout_.timeType == spdlog::pattern_time_type::utc;
    if (texts.timeLength == 0 || second != texts.second || utc != texts.utc) {
      const std::time_t whole = spdlog::log_clock::to_time_t(second);
      const std::tm calendar = utc ? spdlog::details::os::gmtime(whole)
                                   : spdlog::details::os::localtime(whole);
      const int length = std::snprintf(
          texts.time, sizeof texts.time - 6, "%04d-%02d-%02d %02d:%02d:%02d.",
          calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
          calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
      // A year of more digits than any calendar needs is cut, not overrun.
      texts.timeLength = length > 0 ? std::size_t(length) : 0;
      if (texts.timeLength > sizeof texts.time - 7)
        texts.timeLength = sizeof texts.time - 7;
      texts.second = second;
      texts.utc = utc;
    }
    const int digits = layout_.microseconds ? 6 : 3;
    long long fraction =
        layout_.microseconds
            ? std::chrono::duration_cast<std::chrono::microseconds>(time -
                                                                    second)
                  .count()
            : std::chrono::duration_cast<std::chrono::milliseconds>(time -
                                                                    second)
                  .count();
    char* fractionText = texts.time + texts.timeLength;
    for (int d = digits - 1; d >= 0; --d, fraction /= 10) {
      fractionText[d] = char('0' + fraction % 10);
    }
    return std::string_view(texts.time, texts.timeLength + std::size_t(digits));
  }

  [[noreturn]] void fail(const char* what, int error) const {
    const std::string message =
        what + spdlog::details::os::filename_to_str(filename_);
    if (error != 0) spdlog::throw_spdlog_ex(message, error);
    spdlog::throw_spdlog_ex(message);
  }

  const spdlog::filename_t filename_;
  const SinkOptions layout_;
  std::string time_heading_;
  HtmlLog document_;
  // Changed only by a SettingsChange, read by rows without the mutex.
  std::array<std::optional<RgbColor>, spdlog::level::n_levels> colors_;
  bool formats_ = false;  // a formatter of the user's fills Message
  std::unique_ptr<spdlog::formatter> formatter_;
  // Under the mutex: whether a header row was written, and what the last
  // one said of Message.
  bool header_written_ = false;
  bool header_formats_ = false;
  Mutex mutex_;
  // Messages take the mutex while this is set; those that do not are
  // counted while they are written, each thread's on one of kCounters
  // lines of their own, so that threads do not take a line from each other
  // for every message.
  alignas(64) std::atomic<bool> locked_{true};
  struct alignas(64) Counter {
    std::atomic<int> rows{0};
  };
  std::array<Counter, kCounters> rows_under_way_;
  alignas(64) RowTexts texts_;  // under the mutex, or html_log_sink_st's
};

using html_log_sink_mt = html_log_sink<std::mutex>;
using html_log_sink_st = html_log_sink<spdlog::details::null_mutex>;

}  // namespace tablelog

#endif  // TABLELOG_SPDLOG_SINK_H_
