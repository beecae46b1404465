/*
 * Collects each stage's durations into fixed-size logarithmic histograms and prints them as a text
 * table. DurationHistogram::add files a duration by its rounded log2 position and keeps a count
 * and a sum for each bucket. summary finds the bucket that holds a quantile's rank and reports
 * that bucket's mean. FormatStageTable asks StageTimings for one summary per stage, in Stage
 * order.
 */
#include "core/capture/stage_timings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrelia {
namespace {

// Indexed by Stage value, so this order must follow the enum.
constexpr const char* kStageNames[kStageCount] = {"late", "grab", "convert", "queue_wait",
                                                  "encode"};

std::string Milliseconds(int64_t us) {
    char text[32];
    // Microseconds are printed as milliseconds with two decimals; for example, 12340 becomes
    // "12.34".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(us) / 1000.0);
    return text;
}

}  // namespace

void DurationHistogram::add(int64_t durationUs) {
    // A negative duration, such as one from a clock step, counts as zero.
    durationUs = std::max<int64_t>(durationUs, 0);
    // Bucket b holds durations around 2^(b / 16) us; below one microsecond
    // everything shares bucket 0.
    const double position =
        durationUs < 1 ? 0.0 : std::log2(static_cast<double>(durationUs)) * kBucketsPerOctave;
    // Example: 1000 us gives log2 of about 9.966, times 16 about 159.4, so bucket 159. Anything
    // past the last of the 640 buckets is clamped into it.
    const size_t bucket = std::min(static_cast<size_t>(std::lround(position)), counts_.size() - 1);
    ++counts_[bucket];
    sumsUs_[bucket] += durationUs;
    ++count_;
    maxUs_ = std::max(maxUs_, durationUs);
}

StageSummary DurationHistogram::summary() const {
    StageSummary result;
    result.count = count_;
    result.maxUs = maxUs_;
    if (count_ == 0) {
        return result;
    }
    auto quantile = [this](double q) {
        // The smallest bucket at or beyond the q-th of all durations.
        const auto rank = static_cast<int64_t>(std::ceil(q * static_cast<double>(count_)));
        int64_t seen = 0;
        for (size_t b = 0; b < counts_.size(); ++b) {
            seen += counts_[b];
            if (seen >= std::max<int64_t>(rank, 1)) {
                // counts_[b] cannot be zero here: seen was short of the rank before this bucket
                // and reached it only by adding this bucket's count.
                return sumsUs_[b] / counts_[b];
            }
        }
        return maxUs_;
    };
    result.medianUs = quantile(0.5);
    result.p99Us = quantile(0.99);
    return result;
}

std::string FormatStageTable(const StageTimings& timings) {
    std::string table = "stage       count  median_ms  p99_ms  max_ms\n";
    for (size_t i = 0; i < kStageCount; ++i) {
        const StageSummary s = timings.summary(static_cast<Stage>(i));
        char line[128];
        std::snprintf(line, sizeof line, "%-10s %6lld %10s %7s %7s\n", kStageNames[i],
                      static_cast<long long>(s.count), Milliseconds(s.medianUs).c_str(),
                      Milliseconds(s.p99Us).c_str(), Milliseconds(s.maxUs).c_str());
        table += line;
    }
    return table;
}

}  // namespace kestrelia
