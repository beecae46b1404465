#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture_error.h"
#include "capture/capture_region.h"
#include "capture/recording_control.h"
#include "capture/recording_state.h"
#include "capture/screen_grabber.h"
#include "capture/stage_timings.h"
#include "capture/time_source.h"
#include "capture/video_writer.h"

namespace kestrelia {

// Starts the capture thread; may throw std::system_error like std::thread.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

ThreadStarter StdThreadStarter();

// The recording engine: one capture thread per recording grabs the region on
// a 33 ms grid of recording time and hands each frame to the video writer.
//
// start, stop, pause and resume run on one controlling thread (the user
// interface); the capture thread reads state and stopRequested and owns the
// frame grid and pause accounting. stop joins the capture thread before the
// writer is finished, so a frame is never written into a finished file.
class CaptureEngine final : public RecordingControl {
  public:
    CaptureEngine(std::unique_ptr<ScreenGrabber> grabber, std::unique_ptr<VideoWriter> writer,
                  TimeSource& time, ThreadStarter startThread = StdThreadStarter());
    ~CaptureEngine() override;

    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Records requested (its sides made even and at least 16) into path.
    // Fails with the engine Idle and no file left behind.
    CaptureError start(const CaptureRegion& requested, const std::u16string& path) override;

    // Ends the recording and completes the file; returns once the capture
    // thread has ended and the file is complete. Nothing happens when Idle.
    void stop() override;

    void pause() override;
    void resume() override;

    // Times each grab into timings, which must outlive the recordings; null
    // turns it off. Only while Idle.
    void setStageTimings(StageTimings* timings) { stageTimings_ = timings; }

    RecordingState state() const override { return state_.load(); }
    const CaptureRegion& region() const { return region_; }

    // A failure that ended the recording early (the writer could take no
    // more frames) or that completing the file met; Ok otherwise. The
    // capture thread stops by itself; the controller still calls stop.
    CaptureError failure() const override { return failure_.load(); }

    bool outputMoved() const override { return outputMoved_; }

    // While recording: renames the file to targetPath, replacing any file
    // there (see VideoWriter::moveOutputOver).
    CaptureError moveOutputOver(const std::u16string& targetPath);

    // For status lines, readable from any thread while recording.
    int64_t recordedMs() const { return recordedMs_.load(); }
    int64_t framesCaptured() const { return framesCaptured_.load(); }
    int32_t queuedFrames() const { return writer_->queuedFrames(); }

  private:
    void captureLoop();
    CaptureError captureFrame(int64_t sampleTime100ns);
    CaptureError createWriter();
    CaptureError writeFrame(const FrameView& frame, int64_t sampleTime100ns);
    void closeWriter();

    std::unique_ptr<ScreenGrabber> grabber_;
    std::unique_ptr<VideoWriter> writer_;
    TimeSource& time_;
    ThreadStarter startThread_;

    // Written by the controlling thread only; read by the capture thread.
    std::atomic<RecordingState> state_{RecordingState::Idle};
    std::atomic<bool> stopRequested_{false};

    // Set by start before the capture thread exists; the thread only reads them.
    CaptureRegion region_;
    std::u16string outputPath_;

    // Owned by the controlling thread.
    std::thread captureThread_;
    bool outputMoved_ = false;
    // Set while Idle; the capture thread writes its Grab stage.
    StageTimings* stageTimings_ = nullptr;

    // Written by the capture thread (failure_ also by stop after the join).
    std::atomic<CaptureError> failure_{CaptureError::Ok};
    std::atomic<int64_t> recordedMs_{0};
    std::atomic<int64_t> framesCaptured_{0};
};

}  // namespace kestrelia
