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

// How a recording started with startReplacing stands towards its target.
enum class Replacement : uint8_t {
    None,             // not started with startReplacing
    Pending,          // the target is as it was; the file has yet to take its place
    Done,             // the file took the target's place
    NothingRecorded,  // stopped holding no picture: deleted, the target left as it was
    Failed,           // it could not take the target's place: deleted, the target left
};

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

    // Records as start does into a new file that is to replace targetPath
    // (VideoWriter::openReplacing), which stays as it was until the file
    // holds pictures: moveOverTarget while recording, or else stop once the
    // file is finished. A file that ends up with no picture never replaces
    // anything.
    CaptureError startReplacing(const CaptureRegion& requested, const std::u16string& targetPath);

    // Ends the recording and completes the file; returns once the capture
    // thread has ended and the file is complete. A replacement still
    // pending then takes its target's place if the file holds pictures, and
    // is deleted otherwise. Nothing happens when Idle.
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

    // Any thread: the file holds a picture that a crash would keep.
    bool holdsPictures() const { return writer_->holdsPictures(); }

    // While recording, with a replacement pending and the file holding
    // pictures: the file takes its target's place. Refused with WriteFailed
    // otherwise. After a failure the replacement is Failed, and stop
    // deletes the file.
    CaptureError moveOverTarget();

    // Of the recording started last; final once stop has returned.
    Replacement replacement() const { return replacement_; }

    // For status lines, readable from any thread while recording.
    int64_t recordedMs() const { return recordedMs_.load(); }
    int64_t framesCaptured() const { return framesCaptured_.load(); }
    int32_t queuedFrames() const { return writer_->queuedFrames(); }

  private:
    CaptureError startRecording(const CaptureRegion& requested, const std::u16string& path,
                                bool replacing);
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
    Replacement replacement_ = Replacement::None;
    // Set while Idle; the capture thread writes its Grab stage.
    StageTimings* stageTimings_ = nullptr;

    // Written by the capture thread (failure_ also by stop after the join).
    std::atomic<CaptureError> failure_{CaptureError::Ok};
    std::atomic<int64_t> recordedMs_{0};
    std::atomic<int64_t> framesCaptured_{0};
};

}  // namespace kestrelia
