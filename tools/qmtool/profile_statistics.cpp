/*
 * Keeps running figures for one name's durations and answers percentiles from a second store. That
 * store appears with the second duration, first as a plain list, later as histograms that replace
 * the list for good. Reading a percentile may sort the list, and the next add marks it unsorted
 * again.
 */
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
    // The largest magnitude is the smallest negative value, so the rank counts from the other end:
    // for -3 and -1, rank 1 asks for magnitude rank 2 and gives about -3.
    if (rank <= negative.count()) return -negative.valueOfRank(negative.count() - rank + 1);
    rank -= negative.count();
    if (rank <= zeros) return 0.0;
    return positive.valueOfRank(rank - zeros);
}

void DurationStatistics::add(double duration) {
    const long double previousMean = count_ > 0 ? sum_ / count_ : 0.0L;
    ++count_;
    sum_ += duration;
    // Needs the mean from both before and after this duration. For 2 then 4 the means are 2 and 3,
    // so (4 - 2) * (4 - 3) adds 2, and the standard deviation is sqrt(2 / 2) = 1.
    squaredDeviations_ += (duration - previousMean) * (duration - sum_ / count_);
    if (count_ == 1) {
        min_ = max_ = duration;
        return;
    }
    min_ = std::min(min_, duration);
    max_ = std::max(max_, duration);
    if (!percentileDurations_) {
        percentileDurations_ = std::make_unique<PercentileDurations>();
        // At the second duration min_ and max_ are the two seen so far, so both must be updated
        // before this line picks the one that is not new.
        percentileDurations_->kept.push_back(min_ == duration ? max_ : min_);  // the first duration
    }
    PercentileDurations& durations = *percentileDurations_;
    durations.keptSorted = false;
    if (durations.histograms) {
        durations.histograms->add(duration);
        return;
    }
    durations.kept.push_back(duration);
    if (durations.kept.size() > kExactDurationsKept) {
        durations.histograms = std::make_unique<Histograms>();
        for (double kept : durations.kept) durations.histograms->add(kept);
        // The swap gives the memory back; clear() would keep the capacity.
        std::vector<double>().swap(durations.kept);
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
    if (!percentileDurations_) return min_;
    // Rounds up: of 10 durations, p50 is (500 + 99) / 100 = rank 5 and p95 is (950 + 99) / 100 =
    // rank 10.
    const std::uint64_t rank = std::max<std::uint64_t>((percent * count_ + 99) / 100, 1);
    PercentileDurations& durations = *percentileDurations_;
    if (durations.histograms)
        return std::clamp(durations.histograms->valueOfRank(rank), min_, max_);
    if (!durations.keptSorted) {
        std::sort(durations.kept.begin(), durations.kept.end());
        durations.keptSorted = true;
    }
    return durations.kept[rank - 1];
}

}  // namespace qmtool
