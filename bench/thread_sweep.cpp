// Worker threads writing rows of texts of their own into one destination,
// from one thread to as many as the machine has processors: rows per second
// of all threads together, the share of the slowest thread, and how long one
// call takes (p50, p99, p99.9, max), for the log's row of texts (in a plain
// table, one with a right-aligned column, and one auto-flushed), for its
// column texts and row under a mutex of the caller's (every call taking the
// log's lock too), for N threads calling fwrite on one shared stream (the
// N-thread floor) and for spdlog's basic_file_sink_mt, on the null device
// and on a file on a tmpfs.
//
//   tablelog_thread_sweep [seconds a run, 0.5] [runs a case, 3]
//                         [thread counts, 1,2,4,8 and the processors]
//
// Each case runs untimed for its rates (the median run is reported) and
// then again with every call timed for its latencies (all runs together),
// so that reading the clock does not lower the rates.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "latency_histogram.h"
#include "scratch_directory.h"
#include "worker_writers.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// What one run of N workers did.
struct Run {
  double rowsPerSecond = 0;
  // The rows of the thread that wrote fewest over the rows of each if all
  // wrote the same.
  double slowestShare = 0;
  LatencyHistogram latency;
};

// Starts every worker, lets them write for `seconds`, stops them. With
// `timed`, every call's duration is added to the run's histogram.
template <class Writer, bool timed>
Run RunWorkers(const std::string& path, int threads, double seconds) {
  const RowShape shape{tablelog::RowKind::Data, 3, false, 10};
  typename Writer::Shared shared(shape, path.c_str());
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::uint64_t> rows(std::size_t(threads), 0);
  std::vector<LatencyHistogram> latencies(timed ? std::size_t(threads) : 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      typename Writer::Worker worker(shared, shape, t);
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      std::uint64_t written = 0;
      Clock::time_point last = Clock::now();
      while (!stop.load(std::memory_order_relaxed)) {
        worker.Write(int(written & 1));
        ++written;
        if constexpr (timed) {
          const Clock::time_point now = Clock::now();
          latencies[std::size_t(t)].Add(std::uint64_t(
              std::chrono::duration_cast<std::chrono::nanoseconds>(now - last)
                  .count()));
          last = now;
        }
      }
      rows[std::size_t(t)] = written;
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  for (std::thread& thread : pool) thread.join();
  const double elapsed =
      std::chrono::duration<double>(Clock::now() - start).count();

  Run run;
  std::uint64_t total = 0;
  for (std::uint64_t written : rows) total += written;
  run.rowsPerSecond = double(total) / elapsed;
  run.slowestShare = double(*std::min_element(rows.begin(), rows.end())) *
                     threads / double(std::max<std::uint64_t>(total, 1));
  for (const LatencyHistogram& latency : latencies) run.latency.Merge(latency);
  return run;
}

// A case's runs: the median rate and share, the latencies of all runs.
struct Case {
  double rowsPerSecond;
  double slowestShare;
  LatencyHistogram latency;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Writer>
Case Measure(const std::string& path, int threads, double seconds, int runs) {
  std::vector<double> rates;
  std::vector<double> shares;
  for (int i = 0; i < runs; ++i) {
    const Run run = RunWorkers<Writer, false>(path, threads, seconds);
    rates.push_back(run.rowsPerSecond);
    shares.push_back(run.slowestShare);
  }
  Case result{Median(rates), Median(shares), {}};
  for (int i = 0; i < runs; ++i) {
    result.latency.Merge(
        RunWorkers<Writer, true>(path, threads, seconds).latency);
  }
  return result;
}

// The processors this process may run on, and the share of them that the
// cgroup's quota allows, as the machine reports them.
std::string Processors() {
  std::ostringstream text;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int usable =
      sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  text << std::thread::hardware_concurrency() << " processors, " << usable
       << " usable";
  std::ifstream quota("/sys/fs/cgroup/cpu.max");
  std::string limit;
  std::string period;
  if (quota >> limit >> period && limit != "max") {
    text << ", a cgroup quota of " << std::stod(limit) / std::stod(period)
         << " processors";
  }
  return text.str();
}

std::string LoadAverage() {
  std::ifstream load("/proc/loadavg");
  std::string oneMinute;
  load >> oneMinute;
  return oneMinute;
}

void PrintRow(const char* writer, int threads, const Case& result, double floor,
              double oneThread) {
  auto micros = [&](double fraction) {
    return double(result.latency.Percentile(fraction)) / 1000.0;
  };
  std::printf(
      "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.0f |\n",
      writer, threads, result.rowsPerSecond / 1e6, result.rowsPerSecond / floor,
      result.rowsPerSecond / oneThread, result.slowestShare, micros(0.5),
      micros(0.99), micros(0.999), double(result.latency.Max()) / 1000.0);
}

// Every writer at every thread count into the destination at `path`.
void Sweep(const std::string& name, const std::string& path,
           const std::vector<int>& threadCounts, double seconds, int runs) {
  std::printf("\n%s\n\n", name.c_str());
  std::printf(
      "| writer | threads | M rows/s | / floor | / 1 thread | slowest share "
      "| p50 us | p99 us | p99.9 us | max us |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<Case> floors;
  for (int threads : threadCounts) {
    floors.push_back(Measure<SharedFloorWriter>(path, threads, seconds, runs));
  }
  auto sweepOne = [&](const char* writer, auto measure) {
    double oneThread = 0;
    for (std::size_t i = 0; i < threadCounts.size(); ++i) {
      const Case result = measure(i);
      if (i == 0) oneThread = result.rowsPerSecond;
      PrintRow(writer, threadCounts[i], result, floors[i].rowsPerSecond,
               oneThread);
      std::fflush(stdout);
    }
  };
  sweepOne("WriteRow_texts", [&](std::size_t i) {
    return Measure<TextsWriter>(path, threadCounts[i], seconds, runs);
  });
  sweepOne("WriteRow_texts_aligned", [&](std::size_t i) {
    return Measure<AlignedTextsWriter>(path, threadCounts[i], seconds, runs);
  });
  sweepOne("WriteRow_texts_autoflush", [&](std::size_t i) {
    return Measure<AutoFlushedTextsWriter>(path, threadCounts[i], seconds,
                                           runs);
  });
  sweepOne("columns_mutex", [&](std::size_t i) {
    return Measure<ColumnsUnderMutexWriter>(path, threadCounts[i], seconds,
                                            runs);
  });
  sweepOne("floor", [&](std::size_t i) { return floors[i]; });
  sweepOne("spdlog_mt", [&](std::size_t i) {
    return Measure<SpdlogMtWriter>(path, threadCounts[i], seconds, runs);
  });
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // glibc's stdio takes no stream locks in a process that never had a
  // second thread; a process with threads is what is measured.
  std::thread([] {}).join();

  std::vector<int> threadCounts{1, 2, 4, 8};
  const int processors = int(std::thread::hardware_concurrency());
  if (processors > 8) threadCounts.push_back(processors);
  if (argc > 3) {
    threadCounts.clear();
    std::istringstream counts(argv[3]);
    for (std::string count; std::getline(counts, count, ',');) {
      threadCounts.push_back(std::max(1, std::atoi(count.c_str())));
    }
  }

  std::printf("%s; load average %s at the start; %g s a run, %d runs a case\n",
              bench::Processors().c_str(), bench::LoadAverage().c_str(),
              seconds, runs);
  bench::Sweep("/dev/null", "/dev/null", threadCounts, seconds, runs);
  const std::string tmpfsParent = bench::TmpfsParent();
  if (tmpfsParent.empty()) {
    std::printf("\nno tmpfs found: its sweep is left out\n");
  } else {
    const bench::ScratchDirectory tmpfs(tmpfsParent);
    bench::Sweep("a file on the tmpfs " + tmpfsParent,
                 tmpfs.Path() + "/sweep.htm", threadCounts, seconds, runs);
  }
  std::printf("\nload average %s at the end\n", bench::LoadAverage().c_str());
  return 0;
}
