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
#include <spdlog/sinks/base_sink.h>

#include <array>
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
            // makes of the message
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
};

// Writes every message it is given as one row of a table, with the columns
// that its SinkOptions list. Warnings, errors and critical messages are
// drawn in colours of their own. Construction opens the document and
// begins the table; the header row is written before the first row, or at
// a flush or the end, whichever comes first. Destruction ends the document.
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
template <typename Mutex>
class html_log_sink final : public spdlog::sinks::base_sink<Mutex> {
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
      : filename_(filename),
        layout_(std::move(layout)),
        cells_(layout_.columns.size()) {
    if (layout_.columns.empty()) {
      fail("No columns for file ", 0);
    }
    time_heading_ = time_heading(layout_);
    errno = 0;
    if (!document_.Open(std::filesystem::path(filename), options)) {
      fail("Failed opening file ", errno);
    }
    const char* caption =
        layout_.caption.empty() ? nullptr : layout_.caption.c_str();
    if (!document_.BeginTable(int(cells_.size()), caption, 1, 100,
                              TableAlign::Left)) {
      fail("Failed writing to file ", document_.Error().value());
    }
    colors_[spdlog::level::warn] = 0xFFE680;
    colors_[spdlog::level::err] = 0xFF9980;
    colors_[spdlog::level::critical] = 0xFF4D4D;
  }

  // A table without its header row still gets one, so that every document
  // names its columns.
  ~html_log_sink() override {
    if (header_due()) (void)write_header();
  }

  const spdlog::filename_t& filename() const noexcept { return filename_; }

  // Draws the rows of `level` in `color`; nullopt draws them in the
  // alternating colours of the other rows.
  void set_color(spdlog::level::level_enum level,
                 std::optional<RgbColor> color) {
    std::lock_guard<Mutex> hold(this->mutex_);
    if (std::size_t(level) < colors_.size())
      colors_[std::size_t(level)] = color;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (header_due() && !write_header()) {
      fail("Failed writing to file ", document_.Error().value());
    }
    RowStyle style;
    if (std::size_t(msg.level) < colors_.size()) {
      style.highlight = colors_[std::size_t(msg.level)];
    }
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      cells_[c] = cell(layout_.columns[c], msg);
    }
    if (!document_.WriteRow(cells_.data(), cells_.size(), style)) {
      fail("Failed writing to file ", document_.Error().value());
    }
  }

  void flush_() override {
    if ((header_due() && !write_header()) || !document_.Flush())
      fail("Failed flushing file ", document_.Error().value());
  }

  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    formats_ = formatter != nullptr && !is_spdlog_default(*formatter);
    this->formatter_ = std::move(formatter);
  }

 private:
  // spdlog's views are {fmt}'s or the standard's, as spdlog was built.
  template <typename Text>
  static std::string_view view(const Text& text) noexcept {
    return std::string_view(text.data(), text.size());
  }

  static std::string time_heading(const SinkOptions& layout) {
    if (layout.timeType == spdlog::pattern_time_type::utc) return "Time (UTC)";
    if (!layout.zoneInHeading) return "Time";
    const int offset = spdlog::details::os::utc_minutes_offset(
        spdlog::details::os::localtime());
    const int minutes = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "Time (UTC%c%02d:%02d)",
                  offset < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return zone;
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

  std::string_view cell(SinkColumn column,
                        const spdlog::details::log_msg& msg) {
    switch (column) {
      case SinkColumn::Time:
        return format_time(msg.time);
      case SinkColumn::Level:
        return view(spdlog::level::to_string_view(msg.level));
      case SinkColumn::Logger:
        return view(msg.logger_name);
      case SinkColumn::Thread:
        return format_thread(msg.thread_id);
      case SinkColumn::Source:
        return format_source(msg.source);
      case SinkColumn::Message:
        return formats_ ? format_message(msg) : view(msg.payload);
    }
    return {};
  }

  // Before the first row, and again when the Message column's heading has
  // changed since the last header row.
  bool header_due() const noexcept {
    return !header_written_ || header_formats_ != formats_;
  }

  bool write_header() {
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      cells_[c] = heading(layout_.columns[c]);
    }
    RowStyle header;
    header.kind = RowKind::Header;
    if (!document_.WriteRow(cells_.data(), cells_.size(), header)) return false;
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

  std::string_view format_message(const spdlog::details::log_msg& msg) {
    formatted_.clear();
    this->formatter_->format(msg, formatted_);
    std::string_view text = view(formatted_);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
  }

  std::string_view format_thread(std::size_t id) noexcept {
    const auto end =
        std::to_chars(std::begin(thread_text_), std::end(thread_text_), id).ptr;
    return std::string_view(thread_text_, std::size_t(end - thread_text_));
  }

  std::string_view format_source(const spdlog::source_loc& source) {
    source_text_.clear();
    if (source.empty()) return source_text_;
    source_text_ += source.filename != nullptr ? source.filename : "";
    char line[16];
    const auto end =
        std::to_chars(std::begin(line), std::end(line), source.line).ptr;
    source_text_ += ':';
    source_text_.append(line, end);
    if (source.funcname != nullptr && *source.funcname != '\0') {
      source_text_ += ' ';
      source_text_ += source.funcname;
    }
    return source_text_;
  }

  std::tm calendar_time(std::time_t time) const noexcept {
    return layout_.timeType == spdlog::pattern_time_type::utc
               ? spdlog::details::os::gmtime(time)
               : spdlog::details::os::localtime(time);
  }

  // The time of a message down to the millisecond or microsecond. Only
  // those digits change within a second, so the rest is composed once a
  // second: localtime is the costly part.
  std::string_view format_time(spdlog::log_clock::time_point time) {
    using std::chrono::seconds;
    const auto second = std::chrono::floor<seconds>(time);
    if (time_length_ == 0 || second != time_second_) {
      const std::tm calendar =
          calendar_time(spdlog::log_clock::to_time_t(second));
      const int length = std::snprintf(
          time_text_, sizeof time_text_ - 6, "%04d-%02d-%02d %02d:%02d:%02d.",
          calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
          calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
      // A year of more digits than any calendar needs is cut, not overrun.
      time_length_ = length > 0 ? std::size_t(length) : 0;
      if (time_length_ > sizeof time_text_ - 7)
        time_length_ = sizeof time_text_ - 7;
      time_second_ = second;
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
    char* fractionText = time_text_ + time_length_;
    for (int d = digits - 1; d >= 0; --d, fraction /= 10) {
      fractionText[d] = char('0' + fraction % 10);
    }
    return std::string_view(time_text_, time_length_ + std::size_t(digits));
  }

  [[noreturn]] void fail(const char* what, int error) const {
    const std::string message =
        what + spdlog::details::os::filename_to_str(filename_);
    if (error != 0) spdlog::throw_spdlog_ex(message, error);
    spdlog::throw_spdlog_ex(message);
  }

  spdlog::filename_t filename_;
  SinkOptions layout_;
  std::string time_heading_;
  HtmlLog document_;
  std::array<std::optional<RgbColor>, spdlog::level::n_levels> colors_;
  // The texts of the row being written, a column each.
  std::vector<std::string_view> cells_;
  bool formats_ = false;  // a formatter of the user's fills Message
  bool header_written_ = false;
  bool header_formats_ = false;  // what the last header row said of Message
  spdlog::memory_buf_t formatted_;
  std::string source_text_;
  char thread_text_[24] = {};
  std::chrono::time_point<spdlog::log_clock, std::chrono::seconds> time_second_;
  char time_text_[64] = {};
  std::size_t time_length_ = 0;  // of the text up to the second's fraction
};

using html_log_sink_mt = html_log_sink<std::mutex>;
using html_log_sink_st = html_log_sink<spdlog::details::null_mutex>;

}  // namespace tablelog

#endif  // TABLELOG_SPDLOG_SINK_H_
