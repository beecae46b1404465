#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"
#include "core/capture/finish_notice.h"
#include "core/capture/recording_control.h"
#include "core/capture/recording_state.h"
#include "core/capture/screen_grabber.h"
#include "core/capture/stage_timings.h"
#include "core/capture/thread_starter.h"
#include "core/capture/time_source.h"
#include "core/capture/video_writer.h"

namespace kestrelia {

// How a recording started with startReplacing stands towards its target.
enum class Replacement : uint8_t {
    None,             // not started with startReplacing
    Pending,          // the target is as it was; the file has yet to take its place
    Done,             // the file took the target's place
    NothingRecorded,  // stopped holding no picture: deleted, the target left as it was
    Failed,           // it could not take the target's place: deleted, the target left
};

// The recording engine: one capture thread per recording grabs the region on
// a 33 ms grid of recording time and hands each frame to the video writer,
// then, once the recording has ended (stopped, or by a failure), completes
// the file, so that a stop never waits for the encoder to drain: the
// controlling thread hears of the complete file through the FinishNotice
// and then completes the stop.
//
// start, requestStop, completeStop, pause and resume run on one controlling
// thread (the user interface); the capture thread reads state and
// stopRequested and owns the frame grid and pause accounting. The writer is
// finished after the capture thread's last write, on that thread, so a
// frame is never written into a finished file.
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
    // holds pictures: moveOverTarget while recording, or else once the file
    // is finished. A file that ends up with no picture never replaces
    // anything.
    CaptureError startReplacing(const CaptureRegion& requested, const std::u16string& targetPath);

    // The file is completed on the capture thread; a replacement still
    // pending then takes its target's place if the file holds pictures, and
    // is deleted otherwise. completeStop closes the grabber, on this thread.
    void requestStop() override;
    bool completeStop(int64_t waitMs) override;

    // Told, from the capture thread, each time a file is complete; null
    // (the default) tells nobody. Only while Idle; it must outlive the
    // recordings.
    void setFinishNotice(FinishNotice* notice) { finishNotice_ = notice; }

    void pause() override;
    void resume() override;

    // Times each grab into timings, which must outlive the recordings; null
    // turns it off. Only while Idle.
    void setStageTimings(StageTimings* timings) { stageTimings_ = timings; }

    RecordingState state() const override { return state_.load(); }
    const CaptureRegion& region() const { return region_; }

    // A failure that ended the recording early (the writer could take no
    // more frames) or that completing the file met; Ok otherwise. The
    // capture thread then ends the recording and completes the file by
    // itself; the controller still stops, to complete the stop.
    CaptureError failure() const override { return failure_.load(); }

    bool outputMoved() const override { return outputMoved_.load(); }

    // Any thread: the file holds a picture that a crash would keep.
    bool holdsPictures() const { return writer_->holdsPictures(); }

    // While recording, with a replacement pending and the file holding
    // pictures: the file takes its target's place. Refused with WriteFailed
    // otherwise, and once the file is being completed. After a failure the
    // replacement is Failed, and completing the file deletes it.
    CaptureError moveOverTarget();

    // Of the recording started last; final once the stop is complete.
    Replacement replacement() const { return replacement_.load(); }

    // For status lines, readable from any thread while recording.
    int64_t recordedMs() const { return recordedMs_.load(); }
    int64_t framesCaptured() const { return framesCaptured_.load(); }
    int32_t queuedFrames() const { return writer_->queuedFrames(); }

  private:
    CaptureError startRecording(const CaptureRegion& requested, const std::u16string& path,
                                bool replacing);
    // The capture thread: the loop, then the file.
    void record();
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
    // Set while Idle; the capture thread writes its Grab stage.
    StageTimings* stageTimings_ = nullptr;
    // Set while Idle; the capture thread posts it.
    FinishNotice* finishNotice_ = nullptr;

    // Guards the hand-over of the writer to the capture thread for the
    // finish (finishing_: moveOverTarget is refused from then on) and the
    // file's completion, which completeStop waits for.
    std::mutex finishMutex_;
    std::condition_variable fileCompleted_;
    bool finishing_ = false;     // guarded by finishMutex_
    bool fileComplete_ = false;  // guarded by finishMutex_

    // Set by start; then the controlling thread's (moveOverTarget) until
    // finishing_, the capture thread's until the file is complete.
    std::atomic<bool> outputMoved_{false};
    std::atomic<Replacement> replacement_{Replacement::None};

    // Written by the capture thread.
    std::atomic<CaptureError> failure_{CaptureError::Ok};
    std::atomic<int64_t> recordedMs_{0};
    std::atomic<int64_t> framesCaptured_{0};
};

}  // namespace kestrelia
