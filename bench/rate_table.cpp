/*
 * Gathers the rate of each finished case and, once the run is over, prints what a row costs
 * relative to its baselines. The benchmark library drives the reporter, which filters runs into
 * the table and reads it back only at the end. Cases are matched by exact name and thread count,
 * and a missing one travels through the arithmetic as NaN.
 */
#include "rate_table.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "targets.h"

namespace bench {

namespace {

// NaN compares unequal even to itself, so test for it with std::isnan, not ==.
constexpr double kNotRun = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void RateTable::Add(const std::string& name, int threads, double rowsPerSecond,
                    double partsPerSecond) {
  cases.push_back({name, threads, rowsPerSecond, partsPerSecond});
}

// The first match wins if a case was added twice. The pointer is into the vector, so a later Add
// may invalidate it.
const RateTable::Case* RateTable::Find(const std::string& name,
                                       int threads) const {
  for (const Case& c : cases) {
    if (c.name == name && c.threads == threads) return &c;
  }
  return nullptr;
}

double RateTable::Rate(const std::string& name, int threads) const {
  const Case* c = Find(name, threads);
  return c != nullptr ? c->rowsPerSecond : kNotRun;
}

double RateTable::PartRate(const std::string& name, int threads) const {
  const Case* c = Find(name, threads);
  return c != nullptr ? c->partsPerSecond : kNotRun;
}

double RateTable::CostRatio(const std::string& name,
                            const std::string& baseline, int threads) const {
  // Cost is the inverse of rate, hence the baseline on top: 10 million rows/s against 4 million
  // gives 2.5.
  return Rate(baseline, threads) / Rate(name, threads);
}

std::string WithWriter(const std::string& name, const std::string& writer) {
  // Without a slash, npos + 1 wraps to 0 and the result is just `writer`.
  return name.substr(0, name.rfind('/') + 1) + writer;
}

void RateTable::PrintRatios(std::ostream& out) const {
  char line[256];
  std::snprintf(line, sizeof line, "\n%-52s %7s %12s %10s %8s %8s\n", "case",
                "threads", "rows/s", "ns/row", "x(a)", "x(c)");
  out << line;
  for (const Case& c : cases) {
    std::snprintf(line, sizeof line, "%-52s %7d %12.4g %10.1f %8.2f %8.2f\n",
                  c.name.c_str(), c.threads, c.rowsPerSecond,
                  1e9 / c.rowsPerSecond,
                  CostRatio(c.name, WithWriter(c.name, "fprintf"), c.threads),
                  CostRatio(c.name, WithWriter(c.name, "floor"), c.threads));
    out << line;
  }
  out << "x(a): cost a row relative to one hand-written fprintf of it; "
         "x(c): relative to one fwrite of the finished row; nan: no such "
         "baseline.\n";
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // With repetitions only the median counts; without, the single run.
    const bool median =
        run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Single repetitions are skipped, or a case would enter the table once for each of them.
    const bool single =
        run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    if (!median && !single) continue;
    const auto rate = run.counters.find("items_per_second");
    if (rate == run.counters.end()) continue;
    const auto parts = run.counters.find("parts");
    // The function name carries no thread suffix, so a case keeps one name at every thread count.
    table.Add(run.run_name.function_name, int(run.threads), rate->second,
              parts != run.counters.end() ? double(parts->second) : kNotRun);
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  // Ratios wait until here because a baseline may run after the cases measured against it.
  table.PrintRatios(GetOutputStream());
  PrintTargets(table, GetOutputStream());
}

}  // namespace bench
