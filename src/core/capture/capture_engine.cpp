#include "core/capture/capture_engine.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "core/capture/frame_pacer.h"

namespace kestrelia {

CaptureEngine::CaptureEngine(std::unique_ptr<ScreenGrabber> grabber,
                             std::unique_ptr<VideoWriter> writer, TimeSource& time,
                             ThreadStarter startThread)
    : grabber_(std::move(grabber)),
      writer_(std::move(writer)),
      time_(time),
      startThread_(std::move(startThread)) {}

CaptureEngine::~CaptureEngine() {
    stop();
}

CaptureError CaptureEngine::start(const CaptureRegion& requested, const std::u16string& path) {
    return startRecording(requested, path, false);
}

CaptureError CaptureEngine::startReplacing(const CaptureRegion& requested,
                                           const std::u16string& targetPath) {
    return startRecording(requested, targetPath, true);
}

CaptureError CaptureEngine::startRecording(const CaptureRegion& requested,
                                           const std::u16string& path, bool replacing) {
    if (state_.load() != RecordingState::Idle) {
        return CaptureError::AlreadyRecording;
    }
    outputPath_ = path;
    replacement_.store(replacing ? Replacement::Pending : Replacement::None);
    region_ = EncodableRegion(requested);
    if (region_.width > kMaxRegionSidePixels || region_.height > kMaxRegionSidePixels) {
        return CaptureError::RegionTooLarge;
    }

    // The buffers of a large region are what runs out of memory first;
    // that ends this start, not the program.
    try {
        if (const CaptureError opened = grabber_->open(region_); opened != CaptureError::Ok) {
            return opened;
        }
    } catch (const std::bad_alloc&) {
        return CaptureError::RegionTooLarge;
    }
    CaptureError created = CaptureError::Ok;
    try {
        created = createWriter();
    } catch (const std::bad_alloc&) {
        created = CaptureError::RegionTooLarge;
    }
    if (created != CaptureError::Ok) {
        grabber_->close();
        replacement_.store(Replacement::None);
        return created;
    }

    failure_.store(CaptureError::Ok);
    outputMoved_.store(false);
    recordedMs_.store(0);
    framesCaptured_.store(0);
    {
        const std::lock_guard<std::mutex> lock(finishMutex_);
        finishing_ = false;
        fileComplete_ = false;
    }
    state_.store(RecordingState::Recording);
    stopRequested_.exchange(false);

    try {
        captureThread_ = startThread_([this] { record(); });
    } catch (const std::system_error&) {
        // Without a thread nothing was recorded: leave no empty file behind.
        state_.store(RecordingState::Idle);
        writer_->discard();
        grabber_->close();
        replacement_.store(Replacement::None);
        return CaptureError::ThreadFailed;
    }
    return CaptureError::Ok;
}

void CaptureEngine::requestStop() {
    const RecordingState state = state_.load();
    if (state != RecordingState::Recording && state != RecordingState::Paused) {
        return;
    }
    stopRequested_.exchange(true);
    state_.store(RecordingState::Finishing);
}

bool CaptureEngine::completeStop(int64_t waitMs) {
    if (state_.load() == RecordingState::Idle) {
        return true;
    }
    {
        std::unique_lock<std::mutex> lock(finishMutex_);
        if (!fileCompleted_.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                                     [this] { return fileComplete_; })) {
            return false;
        }
    }
    // The thread has nothing left to do but tell of the file.
    if (captureThread_.joinable()) {
        captureThread_.join();
    }
    grabber_->close();
    state_.store(RecordingState::Idle);
    return true;
}

CaptureError CaptureEngine::moveOverTarget() {
    const RecordingState state = state_.load();
    if (state != RecordingState::Recording && state != RecordingState::Paused) {
        return CaptureError::WriteFailed;
    }
    // Held through the move, so that a recording that fails meanwhile waits
    // with its finish until the file is where the move left it.
    const std::lock_guard<std::mutex> lock(finishMutex_);
    if (finishing_ || replacement_.load() != Replacement::Pending || !writer_->holdsPictures()) {
        return CaptureError::WriteFailed;
    }
    const CaptureError moved = writer_->moveOverTarget();
    replacement_.store(moved == CaptureError::Ok ? Replacement::Done : Replacement::Failed);
    return moved;
}

void CaptureEngine::pause() {
    if (state_.load() == RecordingState::Recording) {
        state_.store(RecordingState::Paused);
    }
}

void CaptureEngine::resume() {
    // The capture thread closes the pause's books when it next sees Recording.
    if (state_.load() == RecordingState::Paused) {
        state_.store(RecordingState::Recording);
    }
}

void CaptureEngine::record() {
    captureLoop();
    {
        const std::lock_guard<std::mutex> lock(finishMutex_);
        finishing_ = true;
    }
    // Out of memory the file stays as it stands, for the next start's
    // recovery; the controlling thread hears of it all the same.
    try {
        closeWriter();
    } catch (const std::bad_alloc&) {
        CaptureError expected = CaptureError::Ok;
        failure_.compare_exchange_strong(expected, CaptureError::WriteFailed);
    }
    {
        const std::lock_guard<std::mutex> lock(finishMutex_);
        fileComplete_ = true;
    }
    fileCompleted_.notify_all();
    if (finishNotice_ != nullptr) {
        finishNotice_->post();
    }
}

void CaptureEngine::captureLoop() {
    const int64_t loopStartMs = time_.nowMs();
    FramePacer pacer(loopStartMs);
    writer_->recordingClockStarted(loopStartMs);
    // The pacer counts a pause from the pass that first sees it to the pass
    // that first sees its end; the writer hears of both at the same times.
    bool pausedSeen = false;
    while (!stopRequested_.load()) {
        const RecordingState state = state_.load();
        const int64_t nowMs = time_.nowMs();
        const PacerStep step = pacer.next(state, nowMs);
        if (state == RecordingState::Paused && !pausedSeen) {
            pausedSeen = true;
            writer_->recordingPaused(nowMs);
        } else if (state == RecordingState::Recording && pausedSeen) {
            pausedSeen = false;
            writer_->recordingResumed(nowMs);
        }
        recordedMs_.store(pacer.recordingMs());
        if (step.grabDue) {
            if (stageTimings_ != nullptr) {
                stageTimings_->add(Stage::Late, step.lateMs * 1000);
            }
            const CaptureError result = captureFrame(step.sampleTime100ns);
            if (result != CaptureError::Ok && result != CaptureError::GrabFailed) {
                // The writer can take no more frames, or the screen is gone:
                // end with what it has.
                failure_.store(result);
                return;
            }
            // A failed grab still counts: the grid goes on and the file has a gap.
            framesCaptured_.fetch_add(1);
        }
        time_.sleepMs(pacer.sleepAfterPassMs(time_.nowMs()));
    }
}

CaptureError CaptureEngine::captureFrame(int64_t sampleTime100ns) {
    // The pause also guarantees that the millisecond clock moves on between
    // two grabs, so sample times strictly increase.
    time_.sleepMs(1);
    FrameView frame;
    CaptureError grabbed = CaptureError::Ok;
    // An exception would end the program from this thread: memory running
    // out ends the recording instead, which keeps what it has.
    try {
        {
            const StageScope timed(stageTimings_, Stage::Grab);
            grabbed = grabber_->grab(frame);
        }
        if (grabbed != CaptureError::Ok) {
            return grabbed;  // GrabFailed leaves a gap; anything else ends the recording
        }
        const CaptureError written = writeFrame(frame, sampleTime100ns);
        grabber_->frameDone();
        return written;
    } catch (const std::bad_alloc&) {
        grabber_->frameDone();
        return CaptureError::RegionTooLarge;
    }
}

CaptureError CaptureEngine::createWriter() {
    return replacement_.load() == Replacement::Pending
               ? writer_->openReplacing(outputPath_, region_.width, region_.height)
               : writer_->open(outputPath_, region_.width, region_.height);
}

CaptureError CaptureEngine::writeFrame(const FrameView& frame, int64_t sampleTime100ns) {
    return writer_->write(frame, sampleTime100ns);
}

void CaptureEngine::closeWriter() {
    const CaptureError finished = writer_->finish();
    if (finished != CaptureError::Ok && failure_.load() == CaptureError::Ok) {
        failure_.store(finished);
    }
    // Even a recording that failed is worth keeping if it shows anything;
    // one that shows nothing is never worth the file it was to replace.
    Replacement replacement = replacement_.load();
    if (replacement == Replacement::Pending) {
        if (!writer_->holdsPictures()) {
            replacement = Replacement::NothingRecorded;
        } else if (writer_->moveOverTarget() == CaptureError::Ok) {
            replacement = Replacement::Done;
        } else {
            replacement = Replacement::Failed;
        }
        replacement_.store(replacement);
    }
    if (replacement == Replacement::NothingRecorded || replacement == Replacement::Failed) {
        writer_->discard();
    }
    outputMoved_.store(writer_->outputMoved());
}

}  // namespace kestrelia
