#include "benchmarks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "first_html_log.h"
#include "number_writers.h"
#include "row_writers.h"
#include "sink_writers.h"
#include "worker_writers.h"

namespace bench {

namespace {

using tablelog::RowKind;

constexpr char kNullDevice[] = "/dev/null";
constexpr char kCaption[] = "Benchmark table";

// Rows of every writer of a comparison go to the same kind of stream at
// `path`. A case with threads shares one writer, made by the first thread
// before they all start.
template <class Writer>
void WriteRows(benchmark::State& state, RowShape shape, std::string path) {
  static std::unique_ptr<Writer> writer;
  if (state.thread_index() == 0) {
    writer = std::make_unique<Writer>(shape, path.c_str());
  }
  int row = 0;
  for (auto _ : state) writer->Write(row++ & 1);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) writer.reset();
}

// Worker threads writing rows of their own texts into one destination at
// `path`, made by the first thread before they all start. Each makes its own
// part at its first row, when the shared part surely exists.
template <class Writer>
void WriteOwnRows(benchmark::State& state, RowShape shape, std::string path) {
  static std::unique_ptr<typename Writer::Shared> shared;
  if (state.thread_index() == 0) {
    shared = std::make_unique<typename Writer::Shared>(shape, path.c_str());
  }
  std::optional<typename Writer::Worker> worker;
  int row = 0;
  for (auto _ : state) {
    if (!worker) worker.emplace(*shared, shape, state.thread_index());
    worker->Write(row++ & 1);
  }
  state.SetItemsProcessed(state.iterations());
  worker.reset();
  if (state.thread_index() == 0) shared.reset();
}

// The parts of the document at `path` that are on disk, but for the first,
// with their numbers: part k, from 2, is named as `path` with ".k" before
// its extension.
std::vector<std::pair<int, std::filesystem::path>> LaterParts(
    const std::filesystem::path& path) {
  const std::string prefix = path.stem().string() + ".";
  std::vector<std::pair<int, std::filesystem::path>> parts;
  for (const auto& entry :
       std::filesystem::directory_iterator(path.parent_path())) {
    const std::filesystem::path name = entry.path().filename();
    const std::string stem = name.stem().string();
    if (name.extension() == path.extension() && stem.rfind(prefix, 0) == 0) {
      parts.emplace_back(std::atoi(stem.c_str() + prefix.size()), entry.path());
    }
  }
  return parts;
}

// Runs a case whose log writes the document at `path` in parts, and counts
// the parts it started per second. Overwrite removes an earlier run's parts
// only from part 2 on, and a log that keeps the last few parts leaves
// none there, so they are removed here first, outside the timing; part 1
// is opened before the rows.
template <auto writeRows>
void WriteRowsInParts(benchmark::State& state, RowShape shape,
                      std::string path) {
  if (state.thread_index() == 0) {
    for (const auto& part : LaterParts(path)) {
      std::filesystem::remove(part.second);
    }
  }
  writeRows(state, shape, path);
  if (state.thread_index() != 0) return;
  int last = 1;
  for (const auto& part : LaterParts(path)) last = std::max(last, part.first);
  state.counters["parts"] =
      benchmark::Counter(last - 1, benchmark::Counter::kIsRate);
}

// The workers' cases, named `prefix` + the shape + the writer, writing to
// the file at `path`; with `withParts`, also in parts of 8 MiB, of which
// the last two stay or all do.
void RegisterWorkerWriters(const std::string& prefix, const RowShape& shape,
                           const std::string& path, bool withParts) {
  const std::string name = prefix + shape.Name() + "/";
  auto add = [&](const char* writer, auto function) {
    benchmark::RegisterBenchmark((name + writer).c_str(), function, shape, path)
        ->ThreadRange(1, 8)
        ->UseRealTime();
  };
  add("WriteRow_texts", WriteOwnRows<TextsWriter>);
  if (withParts) {
    add("WriteRow_texts_parts:8MiB",
        WriteRowsInParts<WriteOwnRows<PartedTextsWriter<kLargePartBytes>>>);
    add("WriteRow_texts_parts:8MiB_keep:all",
        WriteRowsInParts<WriteOwnRows<PartedTextsWriter<kLargePartBytes, 0>>>);
  }
  add("columns_mutex", WriteOwnRows<ColumnsUnderMutexWriter>);
  add("fprintf_mutex", WriteOwnRows<FprintfUnderMutexWriter>);
  add("spdlog_mt", WriteOwnRows<SpdlogMtWriter>);
  add("floor", WriteOwnRows<SharedFloorWriter>);
}

// Rows of numbers, or of their texts, from one thread.
template <class Writer>
void WriteNumberRows(benchmark::State& state, NumberRow row) {
  Writer writer(row, kNullDevice);
  int i = 0;
  for (auto _ : state) writer.Write(i++);
  state.SetItemsProcessed(state.iterations());
}

void RegisterNumberWriters() {
  for (NumberRow row :
       {NumberRow::Mixed, NumberRow::Integers, NumberRow::Doubles}) {
    const std::string name = "numbers/" + NumberRowName(row) + "/";
    auto add = [&](const char* writer, auto function) {
      benchmark::RegisterBenchmark((name + writer).c_str(), function, row);
    };
    add("WriteRow_numbers", WriteNumberRows<NumbersWriter>);
    add("WriteRow_texts", WriteNumberRows<NumberTextsWriter>);
    add("floor", WriteNumberRows<NumberFloorWriter>);
  }
}

// Messages through a sink, with the bytes each adds to its file (measured
// once, in `scratchDir`) beside the rate.
template <class Writer>
void LogMessages(benchmark::State& state, double bytesPerMessage) {
  WriteOwnRows<Writer>(state, SharedShape(), kNullDevice);
  state.counters["bytes/msg"] =
      benchmark::Counter(bytesPerMessage, benchmark::Counter::kAvgThreads);
}

// One logger shared by 1, 4 and 8 threads, with either sink.
void RegisterSinkWriters(const std::string& scratchDir) {
  auto add = [](const char* writer, auto function, double bytesPerMessage) {
    benchmark::RegisterBenchmark(
        (std::string("sink/messages/") + writer).c_str(), function,
        bytesPerMessage)
        ->Threads(1)
        ->Threads(4)
        ->Threads(8)
        ->UseRealTime();
  };
  const std::string file = scratchDir + "/sink.htm";
  add("html_log_sink_mt", LogMessages<HtmlLogSinkWriter>,
      BytesPerMessage<HtmlLogSinkWriter>(file));
  add("basic_file_sink_mt", LogMessages<BasicFileSinkWriter>,
      BytesPerMessage<BasicFileSinkWriter>(file));
  add("null_sink_mt", LogMessages<NullSinkWriter>, 0.0);
}

// One log writing `rows` rows from opening to destruction.
void WriteManyRows(benchmark::State& state) {
  const auto rows = int(state.range(0));
  for (auto _ : state) {
    LogWriter<false> writer(SharedShape(), kNullDevice);
    for (int i = 0; i < rows; ++i) writer.Write(i);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BeginTables(benchmark::State& state) {
  tablelog::HtmlLog log;
  if (!log.Open(kNullDevice, false, tablelog::OpenMode::Overwrite)) {
    state.SkipWithError("cannot open a log on the null device");
    return;
  }
  const auto columns = int(state.range(0));
  for (auto _ : state) {
    if (!log.BeginTable(columns, kCaption, 1, 100,
                        tablelog::TableAlign::Center)) {
      state.SkipWithError("BeginTable failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// What BeginTable writes after a previous table, by hand.
constexpr char kTableFormat[] =
    "</TABLE><br>\n<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" "
    "ALIGN=\"%s\">\n<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT>"
    "</CAPTION>\n";

void PrintTables(benchmark::State& state) {
  OutputFile file(kNullDevice);
  for (auto _ : state) {
    std::fprintf(file.Get(), kTableFormat, 100, 1, "CENTER", kCaption);
  }
  state.SetItemsProcessed(state.iterations());
}

void WriteFinishedTables(benchmark::State& state) {
  char bytes[256];
  const int length = std::snprintf(bytes, sizeof bytes, kTableFormat, 100, 1,
                                   "CENTER", kCaption);
  OutputFile file(kNullDevice);
  for (auto _ : state) std::fwrite(bytes, 1, std::size_t(length), file.Get());
  state.SetItemsProcessed(state.iterations());
}

// The demonstration writes a real file in the current directory.
class InDirectory {
 public:
  explicit InDirectory(const std::string& directory)
      : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~InDirectory() { std::filesystem::current_path(previous); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous;
};

constexpr char kDemoFile[] = "FirstHMLLog.htm";

void RunDemo(benchmark::State& state, std::string scratchDir) {
  InDirectory in(scratchDir);
  for (auto _ : state) demo::WriteFirstHtmlLog(stdout);
  state.SetItemsProcessed(state.iterations());
}

// The demonstration's document by hand: one fprintf a line.
void PrintDemo(benchmark::State& state, std::string scratchDir) {
  std::vector<std::string> formats;
  std::istringstream lines(DemoDocument());
  for (std::string line; std::getline(lines, line);) {
    std::string format;
    for (char c : line)
      format += c == '%' ? std::string("%%") : std::string(1, c);
    formats.push_back(format + "\n");
  }
  InDirectory in(scratchDir);
  for (auto _ : state) {
    OutputFile file(kDemoFile);
    for (const std::string& format : formats) {
      std::fprintf(file.Get(), format.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void WriteFinishedDemo(benchmark::State& state, std::string scratchDir) {
  const std::string& document = DemoDocument();
  InDirectory in(scratchDir);
  for (auto _ : state) {
    OutputFile file(kDemoFile);
    std::fwrite(document.data(), 1, document.size(), file.Get());
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterRowWriters(const std::string& prefix, const RowShape& shape,
                        bool withUnlockedLog) {
  const std::string name = prefix + shape.Name() + "/";
  auto add = [&](const char* writer, auto function) {
    return benchmark::RegisterBenchmark((name + writer).c_str(), function,
                                        shape, std::string(kNullDevice));
  };
  std::vector<benchmark::internal::Benchmark*> cases;
  if (withUnlockedLog) {
    cases.push_back(add("WriteRow_unlocked", WriteRows<LogWriter<false>>));
  }
  cases.push_back(add("WriteRow_safe", WriteRows<LogWriter<true>>));
  if (withUnlockedLog) {
    cases.push_back(
        add("WriteRow_columns_unlocked", WriteRows<LogWriter<false, true>>));
    cases.push_back(
        add("WriteRow_columns_safe", WriteRows<LogWriter<true, true>>));
    cases.push_back(add("WriteRow_texts", WriteRows<TextsLogWriter>));
    cases.push_back(
        add("WriteRow_texts_unlocked", WriteRows<UnlockedTextsLogWriter>));
    cases.push_back(add("WriteRow_escaped", WriteRows<EscapingLogWriter>));
  }
  cases.push_back(add("fprintf", WriteRows<FprintfWriter>));
  if (withUnlockedLog) {
    cases.push_back(add("spdlog_st", WriteRows<SpdlogSingleThreadWriter>));
  }
  cases.push_back(add("spdlog_mt", WriteRows<SpdlogMultiThreadWriter>));
  cases.push_back(add("floor", WriteRows<FloorWriter>));
  if (!withUnlockedLog) {
    for (auto* c : cases) c->ThreadRange(1, 8)->UseRealTime();
  }
}

// One thread's rows of texts into a file of a tmpfs, each log in one
// document and in parts of 8 MiB (a switch every 70 000 rows), of which the
// last two stay or all do, one case right after the other; then in parts
// of 8 KiB, which switch every few dozen rows, and the floor, one fwrite a
// row into the same file.
void RegisterPartWriters(const std::string& tmpfsDir) {
  const RowShape shape = SharedShape();
  const std::string name = "parts_tmpfs/" + shape.Name() + "/";
  const std::string path = tmpfsDir + "/parts.htm";
  auto add = [&](const char* writer, auto function) {
    benchmark::RegisterBenchmark((name + writer).c_str(), function, shape,
                                 path);
  };
  add("WriteRow_texts_unlocked", WriteRows<UnlockedTextsLogWriter>);
  add("WriteRow_texts_unlocked_parts:8MiB",
      WriteRowsInParts<
          WriteRows<PartedUnlockedTextsLogWriter<kLargePartBytes>>>);
  add("WriteRow_texts_unlocked_parts:8MiB_keep:all",
      WriteRowsInParts<
          WriteRows<PartedUnlockedTextsLogWriter<kLargePartBytes, 0>>>);
  add("WriteRow_texts", WriteRows<TextsLogWriter>);
  add("WriteRow_texts_parts:8MiB",
      WriteRowsInParts<WriteRows<PartedTextsLogWriter<kLargePartBytes>>>);
  add("WriteRow_texts_parts:8MiB_keep:all",
      WriteRowsInParts<WriteRows<PartedTextsLogWriter<kLargePartBytes, 0>>>);
  add("WriteRow_texts_unlocked_parts:8KiB",
      WriteRowsInParts<
          WriteRows<PartedUnlockedTextsLogWriter<kSmallPartBytes>>>);
  add("floor", WriteRows<FloorWriter>);
}

}  // namespace

std::vector<RowShape> RowShapes() {
  std::vector<RowShape> shapes;
  for (RowKind kind : {RowKind::Data, RowKind::Header, RowKind::Span}) {
    for (int columns : {3, 8}) {
      for (bool font : {false, true})
        shapes.push_back({kind, columns, font, 10});
    }
  }
  shapes.push_back({RowKind::Data, 3, false, 1024});
  shapes.push_back({RowKind::Data, 3, false, 65536});
  return shapes;
}

RowShape SharedShape() { return {RowKind::Data, 3, false, 10}; }

const std::string& DemoDocument() {
  static const std::string document = [] {
    std::ifstream in(TABLELOG_GOLDEN_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return document;
}

namespace {

// Rows of three texts into a file of `scratchDir`, buffered in blocks,
// flushed after every row, and flushed when the last flush is 10 ms old.
void RegisterFlushWriters(const std::string& scratchDir) {
  const RowShape shape = SharedShape();
  const std::string name = "flush/" + shape.Name() + "/";
  const std::string path = scratchDir + "/flush.htm";
  benchmark::RegisterBenchmark((name + "blocks").c_str(),
                               WriteRows<FlushingLogWriter<Flushing::Blocks>>,
                               shape, path);
  benchmark::RegisterBenchmark((name + "auto_flush").c_str(),
                               WriteRows<FlushingLogWriter<Flushing::EveryRow>>,
                               shape, path);
  benchmark::RegisterBenchmark((name + "interval_10ms").c_str(),
                               WriteRows<FlushingLogWriter<Flushing::Interval>>,
                               shape, path);
}

}  // namespace

void RegisterBenchmarks(const std::string& scratchDir,
                        const std::string& tmpfsDir) {
  for (const RowShape& shape : RowShapes()) {
    RegisterRowWriters("row/", shape, true);
  }
  for (int rows : {1'000'000, 10'000'000}) {
    benchmark::RegisterBenchmark(
        ("scale/rows:" + std::to_string(rows) + "/WriteRow_unlocked").c_str(),
        WriteManyRows)
        ->Arg(rows)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (int columns : {3, 1000}) {
    const std::string name = "table/cols:" + std::to_string(columns) + "/";
    benchmark::RegisterBenchmark((name + "BeginTable").c_str(), BeginTables)
        ->Arg(columns);
    benchmark::RegisterBenchmark((name + "fprintf").c_str(), PrintTables);
    benchmark::RegisterBenchmark((name + "floor").c_str(), WriteFinishedTables);
  }
  benchmark::RegisterBenchmark("demo/script/log", RunDemo, scratchDir);
  benchmark::RegisterBenchmark("demo/script/fprintf", PrintDemo, scratchDir);
  benchmark::RegisterBenchmark("demo/script/floor", WriteFinishedDemo,
                               scratchDir);
  RegisterRowWriters("threads/", SharedShape(), false);
  RegisterWorkerWriters("workers/", SharedShape(), kNullDevice, false);
  if (!tmpfsDir.empty()) {
    RegisterWorkerWriters("workers_tmpfs/", SharedShape(),
                          tmpfsDir + "/workers.htm", true);
    RegisterPartWriters(tmpfsDir);
  }
  RegisterNumberWriters();
  RegisterSinkWriters(scratchDir);
  RegisterFlushWriters(scratchDir);
}

}  // namespace bench
