#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/capture/screen_grabber.h"
#include "core/capture/stage_timings.h"
#include "core/capture/time_source.h"
#include "core/capture/video_writer.h"

namespace kestrelia::testing {

// Deterministic time for a capture loop that runs on the test's own thread.
// Sleeps advance the clock (a zero sleep by a tenth of a millisecond, like a
// yield), and scripted actions run at their moment inside the sleep that
// passes it.
class ScriptedTime final : public TimeSource, public MicrosecondClock {
  public:
    explicit ScriptedTime(int64_t startMs) : nowUs_(startMs * 1000) {}

    int64_t nowMs() override { return nowUs_ / 1000; }
    int64_t nowUs() override { return nowUs_; }
    void sleepMs(int64_t durationMs) override {
        advanceUs(durationMs <= 0 ? 100 : durationMs * 1000);
    }

    // Work that takes time without sleeping, such as a slow grab.
    void advanceUs(int64_t durationUs) {
        const int64_t targetUs = nowUs_ + durationUs;
        while (!actions_.empty() && actions_.begin()->first <= targetUs) {
            auto action = actions_.begin();
            nowUs_ = std::max(nowUs_, action->first);
            auto run = std::move(action->second);
            actions_.erase(action);
            run();
        }
        nowUs_ = std::max(nowUs_, targetUs);
    }

    // Work that takes time on the loop's thread while scripted actions wait
    // for its next sleep, as a stop from another thread waits for a grab.
    void workUs(int64_t durationUs) { nowUs_ += durationUs; }

    void at(int64_t ms, std::function<void()> action) {
        actions_.emplace(ms * 1000, std::move(action));
    }

  private:
    int64_t nowUs_;
    std::multimap<int64_t, std::function<void()>> actions_;
};

class FakeGrabber final : public ScreenGrabber {
  public:
    CaptureError open(const CaptureRegion& region) override {
        if (onOpen) {
            onOpen();
        }
        openedRegion = region;
        pixels.assign(static_cast<size_t>(region.width) * region.height * 4, 0);
        return openResult;
    }
    CaptureError grab(FrameView& frame) override {
        const int64_t index = grabs++;
        if (onGrab) {
            onGrab(index);
        }
        if (failingGrabs.count(index) != 0) {
            return CaptureError::GrabFailed;
        }
        if (endingGrab && index >= *endingGrab) {
            return CaptureError::StreamEnded;
        }
        frame = {pixels.data(), openedRegion.width, openedRegion.height, openedRegion.width * 4,
                 RowOrder::TopDown};
        frameInUse = true;
        return CaptureError::Ok;
    }
    void frameDone() override { frameInUse = false; }
    void close() override { ++closes; }

    CaptureError openResult = CaptureError::Ok;
    std::function<void()> onOpen;
    std::function<void(int64_t)> onGrab;
    std::set<int64_t> failingGrabs;
    std::optional<int64_t> endingGrab;  // from this grab on, the screen's stream is gone
    CaptureRegion openedRegion;
    std::vector<uint8_t> pixels;
    std::atomic<int64_t> grabs{0};
    std::atomic<int> closes{0};
    std::atomic<bool> frameInUse{false};  // from a grab to its frameDone
};

class FakeWriter final : public VideoWriter {
  public:
    CaptureError open(const std::u16string& path, int32_t width, int32_t height) override {
        if (onOpen) {
            onOpen();
        }
        openedPath = path;
        openedWidth = width;
        openedHeight = height;
        return openResult;
    }
    CaptureError openReplacing(const std::u16string& targetPath, int32_t width,
                               int32_t height) override {
        openedReplacing = true;
        return open(targetPath, width, height);
    }
    CaptureError write(const FrameView& frame, int64_t sampleTime100ns) override {
        if (writing.exchange(true) || finished || discarded) {
            misuse = true;
        }
        if (frame.width != openedWidth || frame.height != openedHeight) {
            misuse = true;
        }
        if (onWrite) {
            onWrite();
        }
        const bool fail = sampleTimes.size() == failAtWrite;
        if (!fail) {
            sampleTimes.push_back(sampleTime100ns);
        }
        writing = false;
        return fail ? failure : CaptureError::Ok;
    }
    CaptureError finish() override {
        if (writing || finished || discarded) {
            misuse = true;
        }
        finished = true;
        if (onFinish) {
            onFinish();
        }
        return CaptureError::Ok;
    }
    void discard() override { discarded = true; }
    bool outputMoved() const override { return moved; }
    bool holdsPictures() const override { return pictures; }
    CaptureError moveOverTarget() override {
        // Always after the last write is done with, or beside none.
        moves.push_back(finished ? 'f' : 'r');
        return moveResult;
    }
    void recordingClockStarted(int64_t atMs) override { clockEvents.push_back({'s', atMs}); }
    void recordingPaused(int64_t atMs) override { clockEvents.push_back({'p', atMs}); }
    void recordingResumed(int64_t atMs) override { clockEvents.push_back({'r', atMs}); }

    // Sample times in whole milliseconds, for readable expectations.
    std::vector<int64_t> sampleTimesMs() const {
        std::vector<int64_t> ms;
        for (int64_t t : sampleTimes) {
            ms.push_back(t / 10'000);
        }
        return ms;
    }

    CaptureError openResult = CaptureError::Ok;
    std::function<void()> onOpen;
    bool moved = false;
    bool openedReplacing = false;
    std::atomic<bool> pictures{false};
    CaptureError moveResult = CaptureError::Ok;
    // Each moveOverTarget: 'r' while recording, 'f' once finished.
    std::vector<char> moves;
    size_t failAtWrite = SIZE_MAX;
    CaptureError failure = CaptureError::DiskFull;
    std::function<void()> onWrite;
    std::function<void()> onFinish;
    std::u16string openedPath;
    int32_t openedWidth = 0;
    int32_t openedHeight = 0;
    std::vector<int64_t> sampleTimes;
    // The recording clock as the writer heard of it: 's'tart, 'p'ause,
    // 'r'esume, with the time source's milliseconds.
    std::vector<std::pair<char, int64_t>> clockEvents;
    std::atomic<bool> writing{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> discarded{false};
    std::atomic<bool> misuse{false};  // a write overlapping finish, after it, or of a wrong size
};

}  // namespace kestrelia::testing
