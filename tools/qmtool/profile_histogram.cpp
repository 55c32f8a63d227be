#include "profile_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace qmtool {
namespace {

// Bucket i holds the magnitudes in (ratio^(i-1), ratio^i].
const double kBucketRatio = (1.0 + kRelativeError) / (1.0 - kRelativeError);
const double kLogOfBucketRatio = std::log(kBucketRatio);

int bucketOf(double magnitude) {
    return static_cast<int>(std::ceil(std::log(magnitude) / kLogOfBucketRatio));
}

// 2 ratio^i / (ratio + 1), computed in logarithms so the last buckets do not overflow.
double middleOf(int bucket) {
    return std::exp(bucket * kLogOfBucketRatio - std::log((kBucketRatio + 1.0) / 2.0));
}

}  // namespace

void LogHistogram::add(double magnitude) {
    const int bucket = bucketOf(magnitude);
    ++count_;
    if (buckets_.empty()) {
        lowest_ = bucket;
        buckets_.push_back(1);
        return;
    }
    const int highest = lowest_ + static_cast<int>(buckets_.size()) - 1;
    const int most = static_cast<int>(kMostBuckets);
    if (bucket < lowest_) {
        // Below the range: widen it downwards while there is room, else share the lowest.
        const int missing = std::min(lowest_ - bucket, most - static_cast<int>(buckets_.size()));
        buckets_.insert(buckets_.begin(), static_cast<std::size_t>(missing), 0);
        lowest_ -= missing;
        ++buckets_[static_cast<std::size_t>(std::max(bucket - lowest_, 0))];
        return;
    }
    if (bucket > highest) {
        buckets_.resize(buckets_.size() + static_cast<std::size_t>(bucket - highest), 0);
        if (buckets_.size() > kMostBuckets) {
            // Past the room: the smallest magnitudes go into the new lowest bucket.
            const std::size_t folded = buckets_.size() - kMostBuckets;
            const auto foldedEnd = buckets_.begin() + static_cast<std::ptrdiff_t>(folded);
            const std::uint64_t sum =
                std::accumulate(buckets_.begin(), foldedEnd + 1, std::uint64_t{0});
            buckets_.erase(buckets_.begin(), foldedEnd);
            buckets_.front() = sum;
            lowest_ += static_cast<int>(folded);
        }
    }
    ++buckets_[static_cast<std::size_t>(bucket - lowest_)];
}

double LogHistogram::valueOfRank(std::uint64_t rank) const {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        seen += buckets_[i];
        if (seen >= rank) return middleOf(lowest_ + static_cast<int>(i));
    }
    return middleOf(lowest_ + static_cast<int>(buckets_.size()) - 1);
}

}  // namespace qmtool
