#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrelia {

// The steps a frame passes on its way into the file.
enum class Stage : uint8_t {
    Late,       // how far behind its slot on the frame grid a grab began (capture thread)
    Grab,       // the screen read into memory, pointer included (capture thread)
    Convert,    // BGRX to the encoder's YUV (capture thread)
    QueueWait,  // the capture thread waiting for room in the encoder's queue
    Encode,     // encoding and muxing one frame (encoder thread)
};
inline constexpr size_t kStageCount = 5;

struct StageSummary {
    int64_t count = 0;
    int64_t medianUs = 0;
    int64_t p99Us = 0;
    int64_t maxUs = 0;
};

// Durations in logarithmic buckets, sixteen to the octave: memory stays
// fixed however long the recording. A quantile is the mean of its bucket, so
// it is off by at most about 2 %, and exact when the bucket holds one value.
// The maximum is kept exactly, since single stalls are what a user sees.
class DurationHistogram {
  public:
    void add(int64_t durationUs);
    StageSummary summary() const;

  private:
    static constexpr int kBucketsPerOctave = 16;
    static constexpr int kOctaves = 40;  // beyond any duration worth recording
    std::array<int64_t, kBucketsPerOctave * kOctaves> counts_{};
    std::array<int64_t, kBucketsPerOctave * kOctaves> sumsUs_{};
    int64_t count_ = 0;
    int64_t maxUs_ = 0;
};

// Monotonic microseconds, injected so that the timings can be tested.
class MicrosecondClock {
  public:
    virtual ~MicrosecondClock() = default;
    virtual int64_t nowUs() = 0;
};

// Where each stage's time went during one recording. Every stage has a
// single writing thread (see Stage); the summaries are read once the
// recording has finished and those threads have ended.
class StageTimings {
  public:
    explicit StageTimings(MicrosecondClock& clock) : clock_(clock) {}
    int64_t nowUs() { return clock_.nowUs(); }
    void add(Stage stage, int64_t durationUs) {
        stages_[static_cast<size_t>(stage)].add(durationUs);
    }
    StageSummary summary(Stage stage) const {
        return stages_[static_cast<size_t>(stage)].summary();
    }

  private:
    MicrosecondClock& clock_;
    std::array<DurationHistogram, kStageCount> stages_;
};

// Times the enclosing scope as one pass of a stage; does nothing without
// timings, which is how the programs run unless asked.
class StageScope {
  public:
    StageScope(StageTimings* timings, Stage stage)
        : timings_(timings), stage_(stage), startUs_(timings ? timings->nowUs() : 0) {}
    ~StageScope() {
        if (timings_ != nullptr) {
            timings_->add(stage_, timings_->nowUs() - startUs_);
        }
    }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

  private:
    StageTimings* timings_;
    Stage stage_;
    int64_t startUs_;
};

// One line per stage, in milliseconds with two decimals:
//   stage       count  median_ms  p99_ms  max_ms
std::string FormatStageTable(const StageTimings& timings);

}  // namespace kestrelia
