#ifndef TABLELOG_BENCH_ROW_WRITERS_H_
#define TABLELOG_BENCH_ROW_WRITERS_H_

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "row_template.h"
#include "tablelog/html_log.h"

// Every way of writing a row that the benchmarks compare. All of them write
// the same bytes for the same shape and row number (the benchmark checks
// this before it measures), and each Write is one row.
namespace bench {

// The library under test. The log counts rows itself, so `row` is unused.
// With `textsEachRow`, every row sets each column's text first, as a
// caller does whose rows differ: one lock round trip a column more.
template <bool threadSafe, bool textsEachRow = false>
class LogWriter {
 public:
  LogWriter(const RowShape& rowShape, const char* path)
      : shape(rowShape), texts(shape.Texts()) {
    if (!log.Open(path, threadSafe, tablelog::OpenMode::Overwrite) ||
        !log.BeginTable(shape.columns, nullptr, 1, 100,
                        tablelog::TableAlign::Center) ||
        !log.SetColumnWidth(0, kFirstColumnWidthPercent, false)) {
      throw std::runtime_error(std::string("cannot open a log on ") + path);
    }
    SetTexts();
  }

  void Write(int /*row*/) {
    if (textsEachRow) SetTexts();
    log.WriteRow(shape.font ? &kFont : nullptr, shape.kind);
  }

 private:
  void SetTexts() {
    for (int i = 0; i < shape.columns; ++i) {
      log.SetColumnText(i, texts[std::size_t(i)].c_str());
    }
  }

  RowShape shape;
  std::vector<std::string> texts;
  tablelog::HtmlLog log;
};

// How an OptionsLogWriter writes its rows: each with its texts given with
// the call on a log that does not escape, or from the column texts of a log
// opened with the defaults of OpenOptions, which escape every text (the
// texts hold nothing to escape, so the bytes are the same).
enum class RowPath { Texts, EscapedColumns };

// Asks for a document in parts of `partBytes` bytes, of which the last
// `keptParts` stay (0: all); `partBytes` 0 leaves one document.
inline void CutIntoParts(tablelog::OpenOptions& options, std::size_t partBytes,
                         int keptParts) {
  options.partBytes = partBytes;
  if (partBytes != 0) options.keepParts = keptParts;
}

// The library's row of texts given with the call, and the row of column
// texts on a log opened with the defaults, on a thread-safe or an unlocked
// log, in one document or in parts of `partBytes` bytes.
template <RowPath rowPath, bool threadSafe, std::size_t partBytes = 0,
          int keptParts = kKeptParts>
class OptionsLogWriter {
 public:
  OptionsLogWriter(const RowShape& rowShape, const char* path)
      : shape(rowShape), texts(shape.Texts()) {
    tablelog::OpenOptions options;
    options.threadSafe = threadSafe;
    if (rowPath == RowPath::Texts) options.escapeTexts = false;
    CutIntoParts(options, partBytes, keptParts);
    if (!log.Open(path, options) ||
        !log.BeginTable(shape.columns, nullptr, 1, 100,
                        tablelog::TableAlign::Center) ||
        !log.SetColumnWidth(0, kFirstColumnWidthPercent, false)) {
      throw std::runtime_error(std::string("cannot open a log on ") + path);
    }
    for (int i = 0; i < shape.columns; ++i) {
      log.SetColumnText(i, texts[std::size_t(i)].c_str());
    }
    for (const std::string& text : texts) views.push_back(text);
    style.font = shape.font ? &kFont : nullptr;
    style.kind = shape.kind;
  }

  void Write(int /*row*/) {
    if (rowPath == RowPath::EscapedColumns) {
      log.WriteRow(style.font, shape.kind);
    } else {
      const std::size_t count =
          shape.kind == tablelog::RowKind::Span ? 1 : views.size();
      log.WriteRow(views.data(), count, style);
    }
  }

 private:
  RowShape shape;
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  tablelog::RowStyle style;
  tablelog::HtmlLog log;
};

using TextsLogWriter = OptionsLogWriter<RowPath::Texts, true>;
using UnlockedTextsLogWriter = OptionsLogWriter<RowPath::Texts, false>;
using EscapingLogWriter = OptionsLogWriter<RowPath::EscapedColumns, false>;
template <std::size_t partBytes, int keptParts = kKeptParts>
using PartedTextsLogWriter =
    OptionsLogWriter<RowPath::Texts, true, partBytes, keptParts>;
template <std::size_t partBytes, int keptParts = kKeptParts>
using PartedUnlockedTextsLogWriter =
    OptionsLogWriter<RowPath::Texts, false, partBytes, keptParts>;

// How a FlushingLogWriter gets its rows to the file: in whole blocks, each
// row flushed, or flushed when the last flush is older than an interval.
enum class Flushing { Blocks, EveryRow, Interval };

// Rows of texts given with the call on an unlocked log, flushed as
// `flushing` says: what a quiet service's log pays for its rows to reach
// the file soon.
template <Flushing flushing>
class FlushingLogWriter {
 public:
  static constexpr std::chrono::milliseconds kInterval{10};

  FlushingLogWriter(const RowShape& rowShape, const char* path)
      : shape(rowShape), texts(shape.Texts()) {
    tablelog::OpenOptions options;
    options.escapeTexts = false;
    options.autoFlush = flushing == Flushing::EveryRow;
    if (flushing == Flushing::Interval) options.flushInterval = kInterval;
    if (!log.Open(path, options) ||
        !log.BeginTable(shape.columns, nullptr, 1, 100,
                        tablelog::TableAlign::Center)) {
      throw std::runtime_error(std::string("cannot open a log on ") + path);
    }
    for (const std::string& text : texts) views.push_back(text);
  }

  void Write(int /*row*/) { log.WriteRow(views.data(), views.size()); }

 private:
  RowShape shape;
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  tablelog::HtmlLog log;
};

// Owns a stdio stream opened for writing in binary mode.
class OutputFile {
 public:
  explicit OutputFile(const char* path) : stream(std::fopen(path, "wb")) {
    if (stream == nullptr) {
      throw std::runtime_error(std::string("cannot open ") + path);
    }
  }
  ~OutputFile() { std::fclose(stream); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Get() const { return stream; }

 private:
  std::FILE* stream;
};

// (a) What a caller would write by hand: one fprintf per row, everything
// constant in the format string, only the colours and the texts as arguments.
class FprintfWriter {
 public:
  FprintfWriter(const RowShape& rowShape, const char* path)
      : shape(rowShape),
        file(path),
        format(RowTemplate(shape).PrintfFormat()),
        texts(shape.Texts()) {
    for (const std::string& text : texts) textPointers.push_back(text.c_str());
  }

  void Write(int row);

 private:
  RowShape shape;
  OutputFile file;
  std::string format;
  std::vector<std::string> texts;
  std::vector<const char*> textPointers;
};

// (b) spdlog writing the row through a file sink with the pattern "%v". The
// row is formatted by spdlog's own {fmt}; spdlog adds the row end.
template <class Sink>
class SpdlogWriter {
 public:
  SpdlogWriter(const RowShape& rowShape, const char* path)
      : shape(rowShape),
        logger("bench", std::make_shared<Sink>(path, true)),
        format(RowTemplate(shape).FmtFormat()),
        texts(shape.Texts()) {
    logger.set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%v", spdlog::pattern_time_type::local, RowTemplate(shape).End()));
    for (const std::string& text : texts) textViews.push_back(text);
  }

  void Write(int row);

 private:
  RowShape shape;
  spdlog::logger logger;
  std::string format;
  std::vector<std::string> texts;
  std::vector<fmt::string_view> textViews;
};

using SpdlogSingleThreadWriter =
    SpdlogWriter<spdlog::sinks::basic_file_sink_st>;
using SpdlogMultiThreadWriter = SpdlogWriter<spdlog::sinks::basic_file_sink_mt>;

// (c) The floor: one fwrite of the finished row.
class FloorWriter {
 public:
  FloorWriter(const RowShape& shape, const char* path)
      : file(path),
        rows{RowTemplate(shape).Bytes(0), RowTemplate(shape).Bytes(1)} {}

  void Write(int row) {
    const std::string& bytes = rows[row & 1];
    std::fwrite(bytes.data(), 1, bytes.size(), file.Get());
  }

 private:
  OutputFile file;
  std::string rows[2];
};

// The calls are written out for each number of cells the benchmarks use, as
// a caller writing them by hand would.
inline void FprintfWriter::Write(int row) {
  const unsigned bg = shape.Background(row);
  const char* const* t = textPointers.data();
  std::FILE* f = file.Get();
  switch (shape.Cells()) {
    case 1:
      std::fprintf(f, format.c_str(), bg, t[0]);
      break;
    case 3:
      std::fprintf(f, format.c_str(), bg, t[0], bg, t[1], bg, t[2]);
      break;
    case 8:
      std::fprintf(f, format.c_str(), bg, t[0], bg, t[1], bg, t[2], bg, t[3],
                   bg, t[4], bg, t[5], bg, t[6], bg, t[7]);
      break;
    default:
      throw std::logic_error("no hand-written row for this many cells");
  }
}

template <class Sink>
void SpdlogWriter<Sink>::Write(int row) {
  const unsigned bg = shape.Background(row);
  const fmt::string_view* t = textViews.data();
  switch (shape.Cells()) {
    case 1:
      logger.info(fmt::runtime(format), bg, t[0]);
      break;
    case 3:
      logger.info(fmt::runtime(format), bg, t[0], bg, t[1], bg, t[2]);
      break;
    case 8:
      logger.info(fmt::runtime(format), bg, t[0], bg, t[1], bg, t[2], bg, t[3],
                  bg, t[4], bg, t[5], bg, t[6], bg, t[7]);
      break;
    default:
      throw std::logic_error("no spdlog row for this many cells");
  }
}

}  // namespace bench

#endif  // TABLELOG_BENCH_ROW_WRITERS_H_
