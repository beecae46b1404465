#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_input.h"
#include "audio/audio_outcome.h"
#include "audio/shared_audio_timeline.h"
#include "audio/writer_sound.h"
#include "capture/h264_tuning.h"
#include "capture/stage_timings.h"
#include "capture/video_writer.h"
#include "convert/banded_conversion.h"
#include "encode/aac_encoder.h"
#include "encode/ffmpeg_handles.h"
#include "encode/frame_queue.h"
#include "encode/h264_nominal_rate.h"
#include "encode/posix_byte_file.h"
#include "mp4/fragmented_mp4_writer.h"

namespace kestrelia {

struct FfmpegWriterOptions {
    // x264's speed/quality preset; empty picks it by frame size and
    // processors (H264TuningFor). Benchmarks and tests set one.
    std::string x264Preset;
    // Converted frames that may wait for the encoder before write blocks;
    // 0 picks by frame size (EncoderQueueFramesFor). Tests set one.
    int32_t queueCapacityFrames = 0;
    // Nice levels the encoder thread, and the x264 threads it starts, run
    // below the process's own. Beside a capture thread of the usual
    // priority, x264's threads otherwise kept it from waking on time for its
    // next frame on a busy machine, which a user sees as a stutter; the
    // encoder has its queue to catch up from, the grid has no slack. A
    // capture thread raised ahead of ordinary programs needs no such room,
    // and there 0 is better: beside four busy processes an encoder five
    // levels down got too little of the processor to keep up, and the
    // recording kept less than half as many pictures.
    int32_t encoderNiceSteps = 5;
    // Bands each frame's colour conversion is split into, converted at the
    // same time; 0 picks by frame size and processors.
    int32_t conversionBands = 0;
    // Runs on the encoder thread before each frame is encoded: lets tests
    // hold the encoder back. Empty in the product.
    std::function<void()> beforeEncodingFrame;
    // Where the conversion, the wait for the queue and the encoding are
    // timed, for benchmarks; null in the product. Must outlive the writer.
    StageTimings* stageTimings = nullptr;
};

// VideoWriter with libx264 into MP4. write converts the frame to yuv420p on
// the capture thread and queues it; an encoder thread started by open
// encodes into the core's fragmented MP4 writer, whose file survives a crash
// up to about the last second; finish turns it into an ordinary MP4 in place.
//
// A writer destroyed while open discards its file: finishing takes seconds
// and can fail, neither of which belongs in a destructor. The engine always
// calls finish or discard itself.
class FfmpegWriter final : public VideoWriter {
  public:
    explicit FfmpegWriter(FfmpegWriterOptions options = {});
    ~FfmpegWriter() override;
    FfmpegWriter(const FfmpegWriter&) = delete;
    FfmpegWriter& operator=(const FfmpegWriter&) = delete;

    CaptureError open(const std::u16string& path, int32_t width, int32_t height) override;
    CaptureError openReplacing(const std::u16string& targetPath, int32_t width,
                               int32_t height) override;
    CaptureError write(const FrameView& frame, int64_t sampleTime100ns) override;
    CaptureError finish() override;
    void discard() override;
    int32_t queuedFrames() const override;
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

    // The encoder settings of the recording opened last, for reports; its
    // preset names a string of the options or a constant.
    H264Tuning tuning() const { return tuning_; }

  private:
    CaptureError openFor(const std::string& utf8Path, bool replacing, int32_t width,
                         int32_t height);
    void runEncoder(int32_t width, int32_t height, H264Tuning tuning, std::promise<bool> opened);
    CaptureError encode(const AVFrame* frame);
    CaptureError openFile(const std::string& utf8Path, bool replacing, int32_t width,
                          int32_t height);
    CaptureError writePacket(AVPacket& packet);
    // Encoder thread while it runs, then the control thread.
    void notePicturesOnDisk();
    int64_t nextPts(int64_t sampleTime100ns);
    void recordFailure(CaptureError error);
    void release();
    // Encoder thread while it runs, then the control thread: encodes the
    // sound that is ready into the file.
    void encodeAudio(std::chrono::milliseconds wait);
    CaptureError writeAudioSample(const AacSample& sample);

    const FfmpegWriterOptions options_;
    H264Tuning tuning_;  // control thread
    // Control thread (open, finish, discard, moveOverTarget).
    std::string path_;  // the file's name; empty while it has none
    bool outputMoved_ = false;
    // Made by openReplacing, and not in target_'s place yet.
    bool replacing_ = false;
    std::string target_;
    // A replacing file that finish completed, kept open until it takes
    // target_'s place or is discarded: without a name, closing would lose it.
    std::unique_ptr<PosixByteFile> finishedFile_;
    std::thread encoderThread_;
    // Set by the control thread, read by the capture thread.
    std::atomic<bool> isOpen_{false};

    FrameQueue queue_;  // all threads; synchronised inside

    // Encoder thread while it runs, which opens the encoder; the control
    // thread reads it to set up the file while the encoder thread waits for
    // its first frame, and owns them all once the thread has been joined.
    AvCodecContextPtr encoder_;
    AvPacketPtr packet_;
    H264NominalRate nominalRate_;
    std::unique_ptr<PosixByteFile> file_;  // open and locked from creation to finish
    std::optional<FragmentedMp4Writer> mp4_;

    // Capture thread (write); set up by open before recording starts and
    // closed by the control thread after it ends.
    BandedConversion converter_;
    bool hasFirstSample_ = false;
    int64_t firstSampleTime100ns_ = 0;
    int64_t lastPts_ = 0;

    // Sound. The encoder is set up by open on the control thread, then is
    // the encoder thread's until it is joined; sound_ says who owns the rest.
    WriterSound sound_;
    std::unique_ptr<AacEncoder> aac_;
    bool audioBroken_ = false;  // with aac_: the encoder or the file refused sound
    // Capture thread; read by the others once a frame is queued or the
    // capture thread has ended.
    int64_t lastSampleTime100ns_ = 0;

    // First failure of any thread; once set, write refuses frames.
    std::atomic<CaptureError> failure_{CaptureError::Ok};
    // Whether the file holds pictures on disk: set by the encoder thread
    // while it runs, then by the control thread (open, finish); any thread
    // reads it.
    std::atomic<bool> holdsPictures_{false};
};

}  // namespace kestrelia
