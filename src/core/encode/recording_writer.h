#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/audio/audio_input.h"
#include "core/audio/audio_outcome.h"
#include "core/audio/writer_sound.h"
#include "core/capture/stage_timings.h"
#include "core/capture/thread_starter.h"
#include "core/capture/video_writer.h"
#include "core/convert/banded_conversion.h"
#include "core/encode/picture_pool.h"
#include "core/encode/picture_queue.h"
#include "core/encode/recording_encoders.h"
#include "core/encode/recording_file.h"
#include "core/mp4/fragmented_mp4_writer.h"

namespace kestrelia {

struct RecordingWriterOptions {
    // Converted pictures that may wait for the encoder before write blocks;
    // 0 picks by frame size (EncoderQueueFramesFor). Tests set one.
    int32_t queueCapacityFrames = 0;
    // Bands each frame's colour conversion is split into, converted at the
    // same time; 0 picks by frame size and processors.
    int32_t conversionBands = 0;
    // Starts the threads that convert bands beside the capture thread.
    ThreadStarter startConversionHelper = StdThreadStarter();
    // Runs on the writer thread before each picture is encoded: lets tests
    // hold the encoder back. Empty in the product.
    std::function<void()> beforeEncodingFrame;
    // Where the conversion, the wait for the queue and the encoding are
    // timed, for benchmarks; null in the product. Must outlive the writer.
    StageTimings* stageTimings = nullptr;
};

// The recording pipeline of both platforms. write converts each frame on the
// capture thread into a picture of a fixed pool and queues it; one writer
// thread per recording, which makes the platform's encoders and alone
// touches them, encodes the pictures and the sound into the core's
// fragmented MP4 writer, whose file survives a crash up to about the last
// half second; finish has that thread drain the encoders and turn the file
// into an ordinary MP4 in place.
//
// encoders and files must outlive the writer. A writer destroyed while
// open discards its file: finishing takes seconds and can fail, neither of
// which belongs in a destructor. The engine always calls finish or discard.
class RecordingWriter final : public VideoWriter {
  public:
    RecordingWriter(RecordingEncoders& encoders, RecordingFiles& files,
                    RecordingWriterOptions options = {});
    ~RecordingWriter() override;
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    CaptureError open(const std::u16string& path, int32_t width, int32_t height) override;
    CaptureError openReplacing(const std::u16string& targetPath, int32_t width,
                               int32_t height) override;
    CaptureError write(const FrameView& frame, int64_t sampleTime100ns) override;
    CaptureError finish() override;
    void discard() override;
    int32_t queuedFrames() const override { return queue_.depth(); }
    bool outputMoved() const override { return outputMoved_; }
    bool holdsPictures() const override { return holdsPictures_.load(); }
    CaptureError moveOverTarget() override;
    void recordingClockStarted(int64_t atMs) override;
    void recordingPaused(int64_t atMs) override;
    void recordingResumed(int64_t atMs) override;

    // The input the next recording takes its sound from, before open; null
    // (the default) records no sound. Each recording needs its own.
    void setAudioInput(std::unique_ptr<AudioInput> input);
    // Any thread, at any time: sound from now on is silence, or not.
    void setAudioMuted(bool muted);
    // Of the recording opened last; final once finish has returned.
    AudioOutcome audioOutcome() const { return sound_.outcome(); }

  private:
    // What the writer thread reports to open once it made the encoders.
    struct EncodersOpened {
        CaptureError error = CaptureError::Ok;
        ChromaLayout layout = ChromaLayout::Planar;
        std::vector<uint8_t> parameterSetsAnnexB;
        int64_t maxFragmentSpan90k = 0;
        std::optional<AacTrackFormat> sound;
    };
    // How the control thread ends the writer thread's recording.
    enum class Ending : uint8_t { None, Finish, Discard };

    CaptureError openFor(const std::u16string& path, bool replacing, int32_t width, int32_t height);
    CaptureError startWriterThread(int32_t width, int32_t height, EncodersOpened& opened);
    void endWriterThread(Ending ending);
    void releaseRecording();

    // The writer thread and what only it calls.
    void runWriterThread(int32_t width, int32_t height, int32_t soundChannels,
                         std::promise<EncodersOpened> opened);
    void encodeQueued(PictureEncoder& pictures, SoundEncoder* sound);
    void finishFile(PictureEncoder& pictures, SoundEncoder* sound);
    CaptureError writePicture(const H264Sample& sample);
    CaptureError writeSound(const AacSample& sample);
    void encodeWaitingSound(SoundEncoder* sound);
    void notePicturesOnDisk();

    int64_t nextPresentationTime90k(int64_t sampleTime100ns);
    void recordFailure(CaptureError error);

    RecordingEncoders& encoders_;
    RecordingFiles& files_;
    const RecordingWriterOptions options_;

    // Control thread (open, finish, discard, moveOverTarget).
    std::thread writerThread_;
    std::unique_ptr<RecordingFile> file_;  // held from creation to finish
    // A replacing file that finish completed, kept open until it takes its
    // target's place or is discarded: without a name, closing would lose it.
    std::unique_ptr<RecordingFile> finishedFile_;
    bool replacing_ = false;  // made by openReplacing and not in place yet
    bool outputMoved_ = false;
    bool soundEncoderOpened_ = false;
    PicturePool pool_;  // made by open; its pictures go between threads through queue_
    // Set by the control thread, read by the capture thread.
    std::atomic<bool> isOpen_{false};

    PictureQueue queue_;  // all threads; synchronised inside

    // The control thread's word to the writer thread, once its queue ends.
    std::mutex endingMutex_;
    std::condition_variable endingGiven_;
    Ending ending_ = Ending::None;  // guarded by endingMutex_
    // Set by the control thread before it gives Ending::Finish.
    int64_t soundEnd48k_ = 0;

    // Made by open on the control thread before any picture is queued, then
    // the writer thread's until it is joined.
    std::optional<FragmentedMp4Writer> mp4_;
    // Writer thread while it runs, then the control thread.
    bool pictureInFile_ = false;  // a key frame went into the file
    bool soundBroken_ = false;    // the encoder or the file refused sound
    bool writerFailed_ = false;   // the writer thread's own encoding or writing failed
    CaptureError finished_ = CaptureError::Ok;

    // Capture thread (write); set up by open before recording starts. The
    // first picture's time is read by the writer thread once that picture
    // is queued, and the rest by the control thread once recording ended.
    BandedConversion converter_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool hasFirstSample_ = false;
    int64_t firstSampleTime100ns_ = 0;
    int64_t lastSampleTime100ns_ = 0;
    int64_t lastPresentationTime90k_ = 0;

    // The sound's input, timeline and outcome; WriterSound says who owns what.
    WriterSound sound_;

    // First failure of any thread; once set, write refuses frames.
    std::atomic<CaptureError> failure_{CaptureError::Ok};
    // Whether the file holds pictures on disk: set by the writer thread
    // while it runs, then by the control thread; any thread reads it.
    std::atomic<bool> holdsPictures_{false};
};

}  // namespace kestrelia
