#ifndef TABLELOG_BENCH_LATENCY_HISTOGRAM_H_
#define TABLELOG_BENCH_LATENCY_HISTOGRAM_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Counts of durations in nanoseconds: exact below 2048 ns, above it in
// buckets a 1024th of their power of two wide, so that a percentile is off
// by less than 0.1% and a thread can add one call's duration in a few
// instructions, without the memory a sample of every call would take.
class LatencyHistogram {
 public:
  LatencyHistogram() : counts_(kBuckets, 0) {}

  void Add(std::uint64_t nanoseconds) {
    ++counts_[Bucket(nanoseconds)];
    ++total_;
    max_ = std::max(max_, nanoseconds);
  }

  void Merge(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
    total_ += other.total_;
    max_ = std::max(max_, other.max_);
  }

  // The duration that a `fraction` of the calls took at most (the lower
  // end of its bucket); 0 when nothing was added.
  std::uint64_t Percentile(double fraction) const {
    const auto wanted = std::uint64_t(std::ceil(fraction * double(total_)));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
      seen += counts_[i];
      if (seen >= wanted && seen != 0) return LowerEnd(i);
    }
    return max_;
  }
  std::uint64_t Max() const { return max_; }
  std::uint64_t Count() const { return total_; }

 private:
  static constexpr int kExactBits = 11;
  static constexpr int kMantissaBits = 10;
  static constexpr int kHighestPower = 50;
  static constexpr std::size_t kBuckets =
      (std::size_t(1) << kExactBits) +
      (std::size_t(kHighestPower - kExactBits + 1) << kMantissaBits);

  static int Power(std::uint64_t value) {
    int power = 0;
    while ((value >> (power + 1)) != 0) ++power;
    return power;
  }
  static std::size_t Bucket(std::uint64_t value) {
    if (value < (std::uint64_t(1) << kExactBits)) return std::size_t(value);
    const int power = std::min(Power(value), kHighestPower);
    const std::uint64_t mantissa =
        (value >> (power - kMantissaBits)) & ((1u << kMantissaBits) - 1);
    return (std::size_t(1) << kExactBits) +
           (std::size_t(power - kExactBits) << kMantissaBits) +
           std::size_t(mantissa);
  }
  static std::uint64_t LowerEnd(std::size_t bucket) {
    if (bucket < (std::size_t(1) << kExactBits)) return bucket;
    const std::size_t above = bucket - (std::size_t(1) << kExactBits);
    const int power = int(above >> kMantissaBits) + kExactBits;
    const std::uint64_t mantissa = above & ((1u << kMantissaBits) - 1);
    return (std::uint64_t(1) << power) | (mantissa << (power - kMantissaBits));
  }

  std::vector<std::uint64_t> counts_;
  std::uint64_t total_ = 0;
  std::uint64_t max_ = 0;
};

}  // namespace bench

#endif  // TABLELOG_BENCH_LATENCY_HISTOGRAM_H_
