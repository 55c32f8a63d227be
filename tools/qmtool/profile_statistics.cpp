#include "profile_statistics.h"

#include <algorithm>
#include <cmath>

namespace qmtool {

void DurationStatistics::Histograms::add(double duration) {
    if (duration > 0.0) {
        positive.add(duration);
    } else if (duration < 0.0) {
        negative.add(-duration);
    } else {
        ++zeros;
    }
}

// Ascending order: the negative durations from the largest magnitude, the zeros, the positive.
double DurationStatistics::Histograms::valueOfRank(std::uint64_t rank) const {
    if (rank <= negative.count()) return -negative.valueOfRank(negative.count() - rank + 1);
    rank -= negative.count();
    if (rank <= zeros) return 0.0;
    return positive.valueOfRank(rank - zeros);
}

void DurationStatistics::add(double duration) {
    const long double previousMean = count_ > 0 ? sum_ / count_ : 0.0L;
    ++count_;
    sum_ += duration;
    squaredDeviations_ += (duration - previousMean) * (duration - sum_ / count_);
    if (count_ == 1) {
        min_ = max_ = duration;
        return;
    }
    min_ = std::min(min_, duration);
    max_ = std::max(max_, duration);
    if (!spread_) {
        spread_ = std::make_unique<Spread>();
        spread_->kept.push_back(min_ == duration ? max_ : min_);  // the first duration
    }
    Spread& spread = *spread_;
    spread.keptSorted = false;
    if (spread.histograms) {
        spread.histograms->add(duration);
        return;
    }
    spread.kept.push_back(duration);
    if (spread.kept.size() > kExactDurationsKept) {
        spread.histograms = std::make_unique<Histograms>();
        for (double kept : spread.kept) spread.histograms->add(kept);
        std::vector<double>().swap(spread.kept);
    }
}

double DurationStatistics::mean() const {
    if (count_ == 0) return 0.0;
    // Between min and max, whatever the rounding.
    return std::clamp(static_cast<double>(sum_ / count_), min_, max_);
}

double DurationStatistics::standardDeviation() const {
    if (count_ == 0) return 0.0;
    return static_cast<double>(std::sqrt(std::max(squaredDeviations_, 0.0L) / count_));
}

double DurationStatistics::percentile(unsigned percent) {
    if (!spread_) return min_;
    const std::uint64_t rank = std::max<std::uint64_t>((percent * count_ + 99) / 100, 1);
    Spread& spread = *spread_;
    if (spread.histograms) return std::clamp(spread.histograms->valueOfRank(rank), min_, max_);
    if (!spread.keptSorted) {
        std::sort(spread.kept.begin(), spread.kept.end());
        spread.keptSorted = true;
    }
    return spread.kept[rank - 1];
}

}  // namespace qmtool
