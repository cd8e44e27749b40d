// What it costs to move one cache line from one thread's core to another's:
// two threads hand a counter back and forth, each waiting for the other's
// number before it writes its own, so that every hand-over moves the
// counter's line once. Shared words of the log (the gate's, the lock's)
// pay this for every row that takes them from another core, which is what
// caps writers that alternate row by row.
//
//   tablelog_line_handover [hand-overs a run, 2000000] [runs, 5]
//
// The threads are not pinned, as a log's writers are not: the figure moves
// with where the scheduler puts them (cores that share a cache, or not), so
// every run is printed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Nanoseconds a hand-over, over `handovers` of them.
double TimeHandovers(long handovers) {
  alignas(64) std::atomic<long> counter{0};
  // Each thread waits for the numbers of its parity and writes the next.
  const auto play = [&counter, handovers](long first) {
    for (long mine = first; mine < handovers; mine += 2) {
      // A thread that waits long lets the other have its processor: on
      // a machine of one processor it otherwise spins out its time slice.
      for (int spins = 0; counter.load(std::memory_order_acquire) != mine;
           ++spins) {
        if (spins > 10000) std::this_thread::yield();
      }
      counter.store(mine + 1, std::memory_order_release);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread other(play, 1);
  play(0);
  other.join();
  const std::chrono::duration<double, std::nano> took =
      std::chrono::steady_clock::now() - start;
  return took.count() / double(handovers);
}

}  // namespace

int main(int argc, char** argv) {
  const long handovers = argc > 1 ? std::atol(argv[1]) : 2'000'000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (handovers < 2 || runs < 1) {
    std::fprintf(stderr, "usage: %s [hand-overs a run] [runs]\n", argv[0]);
    return 2;
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    times.push_back(TimeHandovers(handovers));
    std::printf("run %d: %.1f ns a hand-over\n", run + 1, times.back());
  }
  std::sort(times.begin(), times.end());
  std::printf("min %.1f, median %.1f, max %.1f ns\n", times.front(),
              times[times.size() / 2], times.back());
  return 0;
}
