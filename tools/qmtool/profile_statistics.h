// The statistics of one scope name's durations, in memory that does not grow with their count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "profile_histogram.h"

namespace qmtool {

// Percentiles are exact while a name has at most this many durations; past that they come from
// logarithmic histograms, within kRelativeError.
constexpr std::size_t kExactDurationsKept = 2048;

// Sums of doubles and sums of their squares need a wider exponent than a double's to stay finite.
static_assert(std::numeric_limits<long double>::max_exponent10 >= 700,
              "the sums of durations need a long double wider than a double");

class DurationStatistics {
  public:
    // A finite duration.
    void add(double duration);

    std::uint64_t count() const { return count_; }
    // The sum, infinite only when it is beyond a double; the mean and the standard deviation
    // (of the whole population) are finite.
    long double sum() const { return sum_; }
    double mean() const;
    double standardDeviation() const;
    double min() const { return min_; }
    double max() const { return max_; }

    // Nearest rank: the smallest duration with at least percent of them at or below it.
    // Sorts the kept durations.
    double percentile(unsigned percent);

  private:
    // Durations past kExactDurationsKept, by sign.
    struct Histograms {
        LogHistogram positive;
        LogHistogram negative;  // of the magnitudes
        std::uint64_t zeros = 0;
        void add(double duration);
        double valueOfRank(std::uint64_t rank) const;
    };

    // The durations the percentiles are taken from. Only names of two durations or more have
    // them, so a name seen once costs little.
    struct PercentileDurations {
        // Every duration while there are at most kExactDurationsKept, then none.
        std::vector<double> kept;
        bool keptSorted = false;
        std::unique_ptr<Histograms> histograms;
    };

    std::uint64_t count_ = 0;
    double min_ = 0.0;
    double max_ = 0.0;
    std::unique_ptr<PercentileDurations> percentileDurations_;
    long double sum_ = 0.0L;
    long double squaredDeviations_ = 0.0L;  // from the running mean (Welford)
};

}  // namespace qmtool
