#ifndef TABLELOG_SPDLOG_SINK_H_
#define TABLELOG_SPDLOG_SINK_H_

// An spdlog sink that writes a table log. Only a program that includes this
// header needs spdlog; it links spdlog itself (spdlog::spdlog).

#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tablelog/html_log.h"

namespace tablelog {

// Writes every message it is given as one row of a table: its time
// ("YYYY-MM-DD HH:MM:SS.mmm", local time), level name, logger name, thread
// id and text. Warnings, errors and critical messages are drawn in colours
// of their own. Construction opens the document, begins the table and
// writes its header row; destruction ends the document.
//
// As spdlog's file sinks do, construction throws spdlog::spdlog_ex when
// the document cannot be started, and a message or flush that cannot be
// written throws it to the logger, which hands it to its error handler.
// The sink writes the fields itself, so a pattern or formatter set on it
// changes nothing.
//
// html_log_sink_mt may be shared by any number of threads and loggers;
// html_log_sink_st only by one thread at a time.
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
                         const OpenOptions& options = default_options())
      : filename_(filename) {
    errno = 0;
    if (!document_.Open(std::filesystem::path(filename), options)) {
      fail("Failed opening file ", errno);
    }
    RowStyle header;
    header.kind = RowKind::Header;
    if (!document_.BeginTable(5, nullptr, 1, 100, TableAlign::Left) ||
        !document_.WriteRow({"Time", "Level", "Logger", "Thread", "Message"},
                            header)) {
      fail("Failed writing to file ", document_.Error().value());
    }
    colors_[spdlog::level::warn] = 0xFFE680;
    colors_[spdlog::level::err] = 0xFF9980;
    colors_[spdlog::level::critical] = 0xFF4D4D;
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
    RowStyle style;
    if (std::size_t(msg.level) < colors_.size()) {
      style.highlight = colors_[std::size_t(msg.level)];
    }
    const std::string_view time = format_time(msg.time);
    const std::string_view level =
        view(spdlog::level::to_string_view(msg.level));
    if (!document_.WriteRow({time, level, view(msg.logger_name), msg.thread_id,
                             view(msg.payload)},
                            style)) {
      fail("Failed writing to file ", document_.Error().value());
    }
  }

  void flush_() override {
    if (!document_.Flush())
      fail("Failed flushing file ", document_.Error().value());
  }

 private:
  // spdlog's views are {fmt}'s or the standard's, as spdlog was built.
  template <typename Text>
  static std::string_view view(const Text& text) noexcept {
    return std::string_view(text.data(), text.size());
  }

  // The time of a message down to the millisecond. Only the milliseconds
  // change within a second, so the rest is composed once a second:
  // localtime is the costly part.
  std::string_view format_time(spdlog::log_clock::time_point time) {
    using std::chrono::seconds;
    const auto second = std::chrono::floor<seconds>(time);
    if (time_length_ == 0 || second != time_second_) {
      const std::tm local =
          spdlog::details::os::localtime(spdlog::log_clock::to_time_t(second));
      const int length = std::snprintf(
          time_text_, sizeof time_text_ - 3, "%04d-%02d-%02d %02d:%02d:%02d.",
          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min, local.tm_sec);
      // A year of more digits than any calendar needs is cut, not overrun.
      time_length_ = length > 0 ? std::size_t(length) : 0;
      if (time_length_ > sizeof time_text_ - 4)
        time_length_ = sizeof time_text_ - 4;
      time_second_ = second;
    }
    const auto millisecond =
        std::chrono::duration_cast<std::chrono::milliseconds>(time - second)
            .count();
    char* digits = time_text_ + time_length_;
    digits[0] = char('0' + millisecond / 100);
    digits[1] = char('0' + millisecond / 10 % 10);
    digits[2] = char('0' + millisecond % 10);
    return std::string_view(time_text_, time_length_ + 3);
  }

  [[noreturn]] void fail(const char* what, int error) const {
    const std::string message =
        what + spdlog::details::os::filename_to_str(filename_);
    if (error != 0) spdlog::throw_spdlog_ex(message, error);
    spdlog::throw_spdlog_ex(message);
  }

  spdlog::filename_t filename_;
  HtmlLog document_;
  std::array<std::optional<RgbColor>, spdlog::level::n_levels> colors_;
  std::chrono::time_point<spdlog::log_clock, std::chrono::seconds> time_second_;
  char time_text_[64] = {};
  std::size_t time_length_ = 0;  // of the text up to the milliseconds
};

using html_log_sink_mt = html_log_sink<std::mutex>;
using html_log_sink_st = html_log_sink<spdlog::details::null_mutex>;

}  // namespace tablelog

#endif  // TABLELOG_SPDLOG_SINK_H_
