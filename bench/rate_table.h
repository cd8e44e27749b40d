#ifndef TABLELOG_BENCH_RATE_TABLE_H_
#define TABLELOG_BENCH_RATE_TABLE_H_

#include <benchmark/benchmark.h>

#include <ostream>
#include <string>
#include <vector>

namespace bench {

// The rows per second of every case of one run, as medians when the run
// repeats. A case's name ends in the writer ("row/data/cols:3/font:no/
// text:10/fprintf"); its baselines share the rest of the name.
class RateTable {
 public:
  // `partsPerSecond`: the parts a log in parts started, NaN for the rest.
  void Add(const std::string& name, int threads, double rowsPerSecond,
           double partsPerSecond);
  // NaN when the case did not run.
  double Rate(const std::string& name, int threads = 1) const;
  double PartRate(const std::string& name, int threads = 1) const;
  // How much longer `name` takes per row than `baseline`; NaN if either is
  // missing.
  double CostRatio(const std::string& name, const std::string& baseline,
                   int threads = 1) const;

  // One line a case: rows per second, nanoseconds a row, and the cost
  // relative to the hand-written fprintf and to the floor.
  void PrintRatios(std::ostream& out) const;

 private:
  struct Case {
    std::string name;
    int threads;
    double rowsPerSecond;
    double partsPerSecond;
  };
  const Case* Find(const std::string& name, int threads) const;
  std::vector<Case> cases;
};

// The same baseline name for another writer.
std::string WithWriter(const std::string& name, const std::string& writer);

// Prints the console report and, at the end, the ratios and the targets.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  RateTable table;
};

}  // namespace bench

#endif  // TABLELOG_BENCH_RATE_TABLE_H_
