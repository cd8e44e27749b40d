/*
 * Turns the rates in a RateTable into a text report of ratios, where Print judges a figure against
 * a limit and PrintFigure shows it bare. PrintTargets goes through the single-thread row shapes
 * first, then passes the same table and stream to the worker and part helpers, and ends with
 * numbers, sinks, row counts and cell sizes. Benchmark names put together from string pieces are
 * the only link to the measurements, so renaming a benchmark means changing the pieces here too. A
 * missed limit changes only the printed verdict.
 */
#include "targets.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace bench {

namespace {

// One line: what is measured, its figure, the limit and whether it holds.
// `atMost` false means the figure must be at least the limit.
void Print(std::ostream& out, const std::string& what, double figure,
           double limit, bool atMost = true) {
  // The NaN test has to come first: NaN compares false with both <= and >=, so a ratio with a NaN
  // rate in it would otherwise read as MISSED.
  const char* verdict = std::isnan(figure) ? "not run"
                        : (atMost ? figure <= limit : figure >= limit)
                            ? "met"
                            : "MISSED";
  char line[256];
  // The verdict uses the unrounded figure, so 1.0304 against a limit of 1.03 prints as 1.030 and
  // still reads MISSED. A line longer than 255 characters is cut and loses its newline.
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

// The workers' targets for the rows written to `prefix` (the null device or
// a tmpfs file).
void PrintWorkerTargets(const RateTable& table, std::ostream& out,
                        const std::string& prefix) {
  // `prefix` has to end in a slash: "workers/" becomes "workers/data/cols:3/font:no/text:10/".
  const std::string workers = prefix + "data/cols:3/font:no/text:10/";
  const std::string texts = workers + "WriteRow_texts";
  // Serves as numerator against the floor and then as denominator for 8 workers. With 2.0M rows/s
  // at 4 workers and 3.0M at 8, the second figure is 1.5, which meets 1.2.
  const double four = table.Rate(texts, 4);
  Print(out, prefix + " 4 workers rows/s, rows of texts / floor",
        four / table.Rate(workers + "floor", 4), 1.5, false);
  Print(out, prefix + " 8 workers / 4 workers rows/s, rows of texts",
        table.Rate(texts, 8) / four, 1.2, false);
  for (int threads : {1, 2, 4, 8}) {
    Print(
        out,
        prefix + " " + std::to_string(threads) +
            " workers rows/s, texts / spdlog basic_file_sink_mt",
        table.Rate(texts, threads) / table.Rate(workers + "spdlog_mt", threads),
        3.0, false);
  }
  // The ratio for 4 workers is the one held to 1.5 above; here it stands beside the other counts
  // without a limit.
  for (int threads : {1, 2, 4, 8}) {
    PrintFigure(
        out,
        prefix + " " + std::to_string(threads) +
            " workers rows/s, rows of texts / floor",
        table.Rate(texts, threads) / table.Rate(workers + "floor", threads));
  }
}

// What a document in parts costs: a row into parts of 8 MiB against the
// same row into one document, from one thread, unlocked and thread-safe,
// and from workers, all on the tmpfs, with the last two parts kept (the
// oldest removed at each switch) or all; and how fast parts of 8 KiB
// follow one another.
void PrintPartTargets(const RateTable& table, std::ostream& out) {
  const std::string shape = "data/cols:3/font:no/text:10/";
  const std::string single = "parts_tmpfs/" + shape;
  const std::string workers = "workers_tmpfs/" + shape + "WriteRow_texts";
  // Each pair holds the suffix added to a benchmark's name and the label printed for it. The name
  // without a keep suffix is the one labelled as keeping two parts.
  const std::pair<const char*, const char*> keeps[] = {
      {"_parts:8MiB", "keep 2"}, {"_parts:8MiB_keep:all", "keep all"}};
  for (const auto& [parts, keep] : keeps) {
    for (const char* log : {"WriteRow_texts_unlocked", "WriteRow_texts"}) {
      Print(out, single + log + " 8 MiB parts, " + keep + "/one document",
            table.CostRatio(single + log + parts, single + log), 1.03);
    }
    Print(out,
          "workers_tmpfs/ 4 workers, texts, 8 MiB parts, " + std::string(keep) +
              "/one document",
          table.CostRatio(workers + parts, workers, 4), 1.03);
    // 4 is absent because that count has just been held to 1.03.
    for (int threads : {1, 2, 8}) {
      PrintFigure(out,
                  "workers_tmpfs/ " + std::to_string(threads) +
                      " workers, texts, 8 MiB parts, " + keep + "/one document",
                  table.CostRatio(workers + parts, workers, threads));
    }
  }
  const std::string small = single + "WriteRow_texts_unlocked_parts:8KiB";
  PrintFigure(out, small + " k parts/s", table.PartRate(small) / 1e3);
  PrintFigure(out, small + " M rows/s", table.Rate(small) / 1e6);
}

}  // namespace

void PrintTargets(const RateTable& table, std::ostream& out) {
  out << "\nTargets (medians of this run)\n";
  // Three kinds, two column counts and two fonts make 12 shapes. Each prints four lines from the
  // inner loop and four after it, so this block gives 96 judged lines.
  for (const char* kind : {"data", "header", "span"}) {
    for (const char* columns : {"3", "8"}) {
      for (const char* font : {"no", "yes"}) {
        const std::string shape = std::string("row/") + kind +
                                  "/cols:" + columns + "/font:" + font +
                                  "/text:10/";
        for (const char* unlocked :
             {"WriteRow_unlocked", "WriteRow_texts_unlocked"}) {
          const std::string log = shape + unlocked;
          Print(out, log + " x(a)", table.CostRatio(log, shape + "fprintf"),
                0.3);
          Print(out, log + " x(c)", table.CostRatio(log, shape + "floor"), 2.0);
        }
        Print(out, shape + " safe/unlocked, column texts",
              table.CostRatio(shape + "WriteRow_safe",
                              shape + "WriteRow_unlocked"),
              1.15);
        Print(out, shape + " safe/unlocked, column texts set each row",
              table.CostRatio(shape + "WriteRow_columns_safe",
                              shape + "WriteRow_columns_unlocked"),
              1.15);
        Print(out, shape + " safe/unlocked, rows of texts",
              table.CostRatio(shape + "WriteRow_texts",
                              shape + "WriteRow_texts_unlocked"),
              1.15);
        Print(out, shape + " escaped/unescaped",
              table.CostRatio(shape + "WriteRow_escaped",
                              shape + "WriteRow_unlocked"),
              1.2);
      }
    }
  }
  // The first two shapes repeat ratios that the loop above holds to 1.2; here they are shown
  // without a limit, next to the one for 1024-byte texts.
  for (const char* shape :
       {"row/data/cols:3/font:no/text:10/", "row/data/cols:8/font:yes/text:10/",
        "row/data/cols:3/font:no/text:1024/"}) {
    PrintFigure(out, std::string(shape) + " defaults/first documents cost",
                table.CostRatio(std::string(shape) + "WriteRow_escaped",
                                std::string(shape) + "WriteRow_unlocked"));
  }
  PrintWorkerTargets(table, out, "workers/");
  PrintWorkerTargets(table, out, "workers_tmpfs/");
  PrintPartTargets(table, out);

  for (const char* row : {"mixed", "integers", "doubles"}) {
    const std::string numbers = std::string("numbers/") + row + "/";
    PrintFigure(out, numbers + " cost of numbers / cost of their texts",
                table.CostRatio(numbers + "WriteRow_numbers",
                                numbers + "WriteRow_texts"));
  }
  for (int threads : {1, 4, 8}) {
    Print(out,
          std::to_string(threads) +
              " threads rows/s, html_log_sink_mt / basic_file_sink_mt",
          table.Rate("sink/messages/html_log_sink_mt", threads) /
              table.Rate("sink/messages/basic_file_sink_mt", threads),
          1.2, false);
  }

  const double millionRate = table.Rate("scale/rows:1000000/WriteRow_unlocked");
  const double tenMillionRate =
      table.Rate("scale/rows:10000000/WriteRow_unlocked");
  // Time is rows over rate, so (10M / tenMillionRate) / (1M / millionRate) reduces to this
  // expression. Equal rates give 10.0; a fall from 2.0M to 1.92M rows/s gives 10.42 and is met,
  // while a fall to 1.9M gives 10.53 and is missed.
  Print(out, "time for 10M rows / time for 1M rows",
        10.0 * millionRate / tenMillionRate, 10.5);
  const std::string text = "row/data/cols:3/font:no/text:";
  // The limit is the ratio of the text sizes, 65536 / 1024 = 64, so a row's cost may grow no
  // faster than its text. A fixed cost per row pulls the figure below 64.
  Print(out, "row cost with 64 KB cells / with 1 KB cells",
        table.CostRatio(text + "65536/WriteRow_unlocked",
                        text + "1024/WriteRow_unlocked"),
        64.0);
  PrintFigure(out, "row/data/cols:3/font:no/text:1024 escaped/unescaped",
              table.CostRatio(text + "1024/WriteRow_escaped",
                              text + "1024/WriteRow_unlocked"));
  out << "Peak memory for 1M and 10M rows: run tablelog_peak_rss.\n";
}

}  // namespace bench
