#include "targets.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

namespace {

// One line: what is measured, its figure, the limit and whether it holds.
// `atMost` false means the figure must be at least the limit.
void Print(std::ostream& out, const std::string& what, double figure,
           double limit, bool atMost = true) {
  const char* verdict = std::isnan(figure) ? "not run"
                        : (atMost ? figure <= limit : figure >= limit)
                            ? "met"
                            : "MISSED";
  char line[256];
  std::snprintf(line, sizeof line, "%-64s %8.3f %s %6.2f  %s\n", what.c_str(),
                figure, atMost ? "<=" : ">=", limit, verdict);
  out << line;
}

// A figure that has no limit, shown for what it tells.
void PrintFigure(std::ostream& out, const std::string& what, double figure) {
  char line[256];
  std::snprintf(line, sizeof line, "%-64s %8.3f\n", what.c_str(), figure);
  out << line;
}

}  // namespace

void PrintTargets(const RateTable& table, std::ostream& out) {
  out << "\nTargets (medians of this run)\n";
  for (const char* shape :
       {"row/data/cols:3/font:no/text:10", "row/data/cols:3/font:yes/text:10",
        "row/data/cols:8/font:no/text:10",
        "row/data/cols:8/font:yes/text:10"}) {
    const std::string log = std::string(shape) + "/WriteRow_unlocked";
    Print(out, log + " x(a)", table.CostRatio(log, WithWriter(log, "fprintf")),
          0.5);
    Print(out, log + " x(c)", table.CostRatio(log, WithWriter(log, "floor")),
          4.0);
    Print(out, std::string(shape) + " safe/unlocked",
          table.CostRatio(WithWriter(log, "WriteRow_safe"), log), 1.15);
  }

  const std::string shared = "threads/data/cols:3/font:no/text:10/";
  const double four = table.Rate(shared + "WriteRow_safe", 4);
  Print(out, "4 threads rows/s / 1 thread rows/s, one thread-safe log",
        four / table.Rate(shared + "WriteRow_safe", 1), 0.7, false);
  Print(out, "4 threads rows/s, log / spdlog basic_file_sink_mt",
        four / table.Rate(shared + "spdlog_mt", 4), 1.0, false);

  const std::string texts = "row/data/cols:3/font:no/text:10/WriteRow_texts";
  Print(out, "one thread: row of texts x(a)",
        table.CostRatio(texts, WithWriter(texts, "fprintf")), 0.4);
  const std::string workers = "workers/data/cols:3/font:no/text:10/";
  const double fourTexts = table.Rate(workers + "WriteRow_texts", 4);
  Print(out, "4 workers rows/s, rows of texts / floor",
        fourTexts / table.Rate(workers + "floor", 4), 1.0, false);
  Print(out, "4 workers rows/s, rows of texts / spdlog basic_file_sink_mt",
        fourTexts / table.Rate(workers + "spdlog_mt", 4), 2.5, false);
  Print(out, "8 workers rows/s / 4 workers rows/s, rows of texts",
        table.Rate(workers + "WriteRow_texts", 8) / fourTexts, 0.8, false);
  for (int threads : {1, 2, 4, 8}) {
    PrintFigure(out,
                std::to_string(threads) +
                    " workers rows/s, rows of texts / columns under a mutex",
                table.Rate(workers + "WriteRow_texts", threads) /
                    table.Rate(workers + "columns_mutex", threads));
  }
  for (const char* shape :
       {"row/data/cols:3/font:no/text:10/", "row/data/cols:8/font:yes/text:10/",
        "row/data/cols:3/font:no/text:1024/"}) {
    PrintFigure(out, std::string(shape) + " defaults/first documents cost",
                table.CostRatio(std::string(shape) + "WriteRow_escaped",
                                std::string(shape) + "WriteRow_unlocked"));
  }

  for (const char* row : {"mixed", "integers", "doubles"}) {
    const std::string numbers = std::string("numbers/") + row + "/";
    PrintFigure(out, numbers + " cost of numbers / cost of their texts",
                table.CostRatio(numbers + "WriteRow_numbers",
                                numbers + "WriteRow_texts"));
  }
  for (int threads : {1, 4, 8}) {
    PrintFigure(out,
                std::to_string(threads) +
                    " threads rows/s, html_log_sink_mt / basic_file_sink_mt",
                table.Rate("sink/messages/html_log_sink_mt", threads) /
                    table.Rate("sink/messages/basic_file_sink_mt", threads));
  }

  const double millionRate = table.Rate("scale/rows:1000000/WriteRow_unlocked");
  const double tenMillionRate =
      table.Rate("scale/rows:10000000/WriteRow_unlocked");
  Print(out, "time for 10M rows / time for 1M rows",
        10.0 * millionRate / tenMillionRate, 10.5);
  const std::string text = "row/data/cols:3/font:no/text:";
  Print(out, "row cost with 64 KB cells / with 1 KB cells",
        table.CostRatio(text + "65536/WriteRow_unlocked",
                        text + "1024/WriteRow_unlocked"),
        64.0);
  out << "Peak memory for 1M and 10M rows: run tablelog_peak_rss.\n";
}

}  // namespace bench
