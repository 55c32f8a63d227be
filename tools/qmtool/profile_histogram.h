// Counts of positive magnitudes in buckets of logarithmic width, for percentiles in bounded
// memory.
#pragma once

#include <cstdint>
#include <vector>

namespace qmtool {

// Each bucket spans a ratio of kBucketRatio, so the middle of a bucket is within
// kRelativeError of every magnitude in it.
constexpr double kRelativeError = 0.01;
// At most this many buckets: about 17.8 decades below the largest magnitude are kept apart;
// smaller magnitudes share the lowest bucket.
constexpr std::size_t kMostBuckets = 2048;

class LogHistogram {
  public:
    // magnitude > 0 and finite.
    void add(double magnitude);

    std::uint64_t count() const { return count_; }

    // The rank-th smallest magnitude (rank from 1 to count()), as the middle of its bucket.
    double valueOfRank(std::uint64_t rank) const;

  private:
    int lowest_ = 0;  // the index of buckets_[0]
    std::vector<std::uint64_t> buckets_;
    std::uint64_t count_ = 0;
};

}  // namespace qmtool
