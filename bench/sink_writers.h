#ifndef TABLELOG_BENCH_SINK_WRITERS_H_
#define TABLELOG_BENCH_SINK_WRITERS_H_

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>

#include <filesystem>
#include <memory>
#include <string>

#include "row_template.h"
#include "tablelog/spdlog_sink.h"

// One spdlog logger shared by worker threads, logging the same messages
// through tablelog's sink or through spdlog's own file sink, or into
// spdlog's null sink, which leaves the logger's own work alone. Shaped like
// the worker writers: a Shared part made once, a Worker each thread makes.
namespace bench {

// The fields the table log's rows hold, as a line of spdlog's file sink.
inline constexpr char kSinkPattern[] =
    "[%Y-%m-%d %H:%M:%S.%e] [%l] [%n] [%t] %v";

template <class Sink>
struct SinkWriter {
  struct Shared {
    Shared(const RowShape&, const char* path)
        : logger("bench", MakeSink(path)) {
      logger.set_level(spdlog::level::trace);
    }
    static std::shared_ptr<Sink> MakeSink(const char* path) {
      if constexpr (std::is_same_v<Sink, tablelog::html_log_sink_mt>) {
        return std::make_shared<Sink>(path);
      } else if constexpr (std::is_same_v<Sink, spdlog::sinks::null_sink_mt>) {
        return std::make_shared<Sink>();
      } else {
        auto sink = std::make_shared<Sink>(path, true);
        sink->set_pattern(kSinkPattern);
        return sink;
      }
    }
    spdlog::logger logger;
  };
  struct Worker {
    Worker(Shared& shared, const RowShape&, int thread)
        : logger(shared.logger), thread(thread) {}
    // Every fifth message a warning, as a real log has some.
    void Write(int row) {
      if (row % 5 == 4) {
        logger.warn("worker {} retries job {}", thread, row);
      } else {
        logger.info("worker {} finished job {} in {} ms", thread, row, 3.25);
      }
    }
    spdlog::logger& logger;
    int thread;
  };
};

// What one message adds to the file of `Writer`'s sink at `path`: the
// bytes of many messages, less those of a file of none, over their count.
template <class Writer>
double BytesPerMessage(const std::string& path) {
  constexpr int kMessages = 10000;
  auto fileBytes = [&path](int messages) {
    {
      typename Writer::Shared shared(RowShape(), path.c_str());
      typename Writer::Worker worker(shared, RowShape(), 0);
      for (int i = 0; i < messages; ++i) worker.Write(i);
    }
    return double(std::filesystem::file_size(path));
  };
  const double none = fileBytes(0);
  const double bytes = fileBytes(kMessages) - none;
  std::filesystem::remove(path);
  return bytes / kMessages;
}

using HtmlLogSinkWriter = SinkWriter<tablelog::html_log_sink_mt>;
using BasicFileSinkWriter = SinkWriter<spdlog::sinks::basic_file_sink_mt>;
using NullSinkWriter = SinkWriter<spdlog::sinks::null_sink_mt>;

}  // namespace bench

#endif  // TABLELOG_BENCH_SINK_WRITERS_H_
