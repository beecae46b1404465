#pragma once

#include <cstdint>
#include <string>

#include "core/capture/capture_error.h"
#include "core/capture/frame.h"

namespace kestrelia {

// Samples last one thirtieth of a second, in 100 ns units (truncated).
inline constexpr int64_t kSampleDuration100ns = 333'333;
inline constexpr int32_t kNominalFramesPerSecond = 30;
inline constexpr int32_t kAverageBitRate = 4'000'000;

// Encodes frames into an MP4 file with one H.264 stream. open runs on the
// thread that starts the recording; write runs on the capture thread, which
// after its last write also finishes the file (and moves or discards a
// replacement), so that no controlling thread waits for it. finish and
// discard are never called while a write is running.
class VideoWriter {
  public:
    virtual ~VideoWriter() = default;

    // Creates the file at path for frames of width x height. On failure
    // nothing is left behind: no file, no open resources.
    virtual CaptureError open(const std::u16string& path, int32_t width, int32_t height) = 0;

    // Creates, as open does, a file that is to take targetPath's place
    // (moveOverTarget) only once it holds pictures, so that a recording
    // that never gets that far leaves targetPath as it was. It is made in
    // targetPath's folder, so that taking the place is a rename, and where
    // the file system allows without any name, so that a crash before then
    // leaves nothing behind. targetPath itself is not touched.
    virtual CaptureError openReplacing(const std::u16string& targetPath, int32_t width,
                                       int32_t height) {
        static_cast<void>(targetPath);
        static_cast<void>(width);
        static_cast<void>(height);
        return CaptureError::OutputUnwritable;
    }

    // Encodes one frame of the opened size, stamped sampleTime100ns. The
    // frame's pixels are not used after the call returns. A writer that
    // queues frames for encoding may wait here for room: no frame is
    // dropped. An error means that the file can take no more frames.
    virtual CaptureError write(const FrameView& frame, int64_t sampleTime100ns) = 0;

    // Completes the file with every frame written so far and closes it. A
    // file made by openReplacing that has not taken its target's place yet
    // stays open, for moveOverTarget or discard.
    virtual CaptureError finish() = 0;

    // Closes without completing and deletes the file: for a recording that
    // never got going, or a finished replacement that is not to take its
    // target's place. Safe to call when not open.
    virtual void discard() = 0;

    // Frames handed to write and not yet encoded, for status displays.
    virtual int32_t queuedFrames() const { return 0; }

    // After finish: the file was no longer at its path when it was finished,
    // because it was moved, its folder renamed or it was deleted while it
    // was recorded. It was finished wherever it was then, never by its old
    // name, which by then may be another's.
    virtual bool outputMoved() const { return false; }

    // Any thread: whether the file holds a picture that a crash would keep
    // (a whole fragment of it, handed to the disk). Set by whichever thread
    // writes the file's fragments.
    virtual bool holdsPictures() const { return false; }

    // After openReplacing, while recording on the thread that opened it, or
    // after finish on the thread that finished it: the file takes the place
    // of the target it was made for, replacing the file there, its contents
    // handed to the disk first. From then on it is an ordinary recording at
    // that path. On failure it stays where it was, and the target as it was.
    virtual CaptureError moveOverTarget() { return CaptureError::WriteFailed; }

    // The recording clock as the capture thread's frame pacer keeps it, on
    // the time source's milliseconds: the instant recording time 0 stands
    // for, then each pause and resume as the pacer counts them. Called on
    // the capture thread, between open and finish, so that a writer that
    // also records sound leaves out the very spans the pictures leave out.
    virtual void recordingClockStarted(int64_t /*atMs*/) {}
    virtual void recordingPaused(int64_t /*atMs*/) {}
    virtual void recordingResumed(int64_t /*atMs*/) {}
};

}  // namespace kestrelia
