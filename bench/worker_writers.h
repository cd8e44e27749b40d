#ifndef TABLELOG_BENCH_WORKER_WRITERS_H_
#define TABLELOG_BENCH_WORKER_WRITERS_H_

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "row_template.h"
#include "row_writers.h"
#include "tablelog/html_log.h"

// Ways for worker threads to write rows of texts of their own into one
// shared destination. Each has a Shared part, made once, and a Worker that
// each thread makes for itself; Worker::Write is one row.
namespace bench {

inline RowShape OwnedBy(RowShape shape, int owner) {
  shape.owner = owner;
  return shape;
}

// What the table of the log's rows is like besides its texts: plain, with
// its last column standing at the right, or flushed at every row.
enum class TableStyle { Plain, RightAligned, AutoFlushed };

// The log's indivisible row: each call carries its texts. The log is
// opened as the positional Open opens it (the first documents' bytes), in
// one document or in parts of `partBytes` bytes, the last `keptParts` of
// which stay (0: all).
template <std::size_t partBytes, int keptParts = kKeptParts,
          TableStyle style = TableStyle::Plain>
struct PartedTextsWriter {
  struct Shared {
    Shared(const RowShape& shape, const char* path) {
      tablelog::OpenOptions options;
      options.threadSafe = true;
      options.declareUtf8 = false;
      options.escapeTexts = false;
      options.pageColors = false;
      options.stackTables = false;
      options.validMarkup = false;
      options.autoFlush = style == TableStyle::AutoFlushed;
      CutIntoParts(options, partBytes, keptParts);
      if (!log.Open(path, options) ||
          !log.BeginTable(shape.columns, nullptr, 1, 100,
                          tablelog::TableAlign::Center) ||
          (style == TableStyle::RightAligned &&
           !log.SetColumnAlign(shape.columns - 1,
                               tablelog::CellAlign::Right))) {
        throw std::runtime_error(std::string("cannot open a log on ") + path);
      }
    }
    tablelog::HtmlLog log;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape& shape, int thread)
        : log(shared.log), texts(OwnedBy(shape, thread).Texts()) {
      for (const std::string& text : texts) views.push_back(text);
    }
    void Write(int) { log.WriteRow(views.data(), views.size()); }

    tablelog::HtmlLog& log;
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
  };
};

using TextsWriter = PartedTextsWriter<0>;
using AlignedTextsWriter =
    PartedTextsWriter<0, kKeptParts, TableStyle::RightAligned>;
using AutoFlushedTextsWriter =
    PartedTextsWriter<0, kKeptParts, TableStyle::AutoFlushed>;

// What a careful user does without it: the column texts and the row under
// a mutex of the caller's, around a thread-safe log.
struct ColumnsUnderMutexWriter {
  struct Shared {
    Shared(const RowShape& shape, const char* path) : log(shape, path) {}
    TextsWriter::Shared log;
    std::mutex mutex;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape& shape, int thread)
        : shared(shared), texts(OwnedBy(shape, thread).Texts()) {}
    void Write(int) {
      std::lock_guard<std::mutex> hold(shared.mutex);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        shared.log.log.SetColumnText(int(i), texts[i].c_str());
      }
      shared.log.log.WriteRow();
    }

    Shared& shared;
    std::vector<std::string> texts;
  };
};

// A hand-written fprintf of the row under a mutex of the caller's, which
// keeps the colours in file order.
struct FprintfUnderMutexWriter {
  struct Shared {
    Shared(const RowShape& shape, const char* path)
        : file(path), format(RowTemplate(shape).PrintfFormat()) {}
    OutputFile file;
    std::string format;
    std::mutex mutex;
    int rows = 0;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape& shape, int thread)
        : shared(shared), texts(OwnedBy(shape, thread).Texts()) {}
    void Write(int) {
      std::lock_guard<std::mutex> hold(shared.mutex);
      const unsigned bg = shared.rows++ % 2 != 0 ? 0xF0F0F0 : 0xFFFFFF;
      std::fprintf(shared.file.Get(), shared.format.c_str(), bg,
                   texts[0].c_str(), bg, texts[1].c_str(), bg,
                   texts[2].c_str());
    }

    Shared& shared;
    std::vector<std::string> texts;
  };
};

// spdlog's thread-safe file sink; the row formatted by its {fmt}. Colours
// follow each worker's own count, as spdlog has no count of its own.
struct SpdlogMtWriter {
  struct Shared {
    Shared(const RowShape& shape, const char* path)
        : logger("workers", std::make_shared<spdlog::sinks::basic_file_sink_mt>(
                                path, true)),
          format(RowTemplate(shape).FmtFormat()) {
      logger.set_formatter(std::make_unique<spdlog::pattern_formatter>(
          "%v", spdlog::pattern_time_type::local, RowTemplate(shape).End()));
    }
    spdlog::logger logger;
    std::string format;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape& shape, int thread)
        : shared(shared), texts(OwnedBy(shape, thread).Texts()) {}
    void Write(int row) {
      const unsigned bg = row % 2 != 0 ? 0xF0F0F0 : 0xFFFFFF;
      shared.logger.info(fmt::runtime(shared.format), bg, texts[0], bg,
                         texts[1], bg, texts[2]);
    }

    Shared& shared;
    std::vector<std::string> texts;
  };
};

// The floor: each worker fwrites its finished rows to the one stream.
struct SharedFloorWriter {
  struct Shared {
    Shared(const RowShape&, const char* path) : file(path) {}
    OutputFile file;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape& shape, int thread)
        : stream(shared.file.Get()),
          rows{RowTemplate(OwnedBy(shape, thread)).Bytes(0),
               RowTemplate(OwnedBy(shape, thread)).Bytes(1)} {}
    void Write(int row) {
      const std::string& bytes = rows[row & 1];
      std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }

    std::FILE* stream;
    std::string rows[2];
  };
};

}  // namespace bench

#endif  // TABLELOG_BENCH_WORKER_WRITERS_H_
