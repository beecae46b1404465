#include "win32/capture/mft_recording_encoders.h"

#include <windows.h>
#include <mfapi.h>

#include <utility>

#include "win32/capture/mf_aac_encoder.h"
#include "win32/capture/mf_h264_encoder.h"
#include "win32/capture/mft_picture_encoder.h"
#include "win32/capture/mft_sound_encoder.h"

namespace kestrelia {

namespace {

// COM in the multithreaded apartment and Media Foundation, for as long as
// the writer thread runs. Only what started is undone, so that a thread
// already in another apartment keeps its COM; without either, the
// encoders fail to open and say so.
//
// The thread also runs below normal priority, as the Linux encoder does, so
// that on a busy machine the capture thread keeps its grid and the queue
// takes up the encoder's delays. Wine 10 keeps the priority for the thread
// to read back but changes nothing on the host (every thread of the
// program stays at nice 0).
class MediaFoundationWriterThread final : public WriterThreadScope {
  public:
    MediaFoundationWriterThread()
        : comInitialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))),
          mediaFoundationStarted_(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE))),
          priority_(GetThreadPriority(GetCurrentThread())) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    }
    ~MediaFoundationWriterThread() override {
        if (priority_ != THREAD_PRIORITY_ERROR_RETURN) {
            SetThreadPriority(GetCurrentThread(), priority_);
        }
        if (mediaFoundationStarted_) {
            MFShutdown();
        }
        if (comInitialised_) {
            CoUninitialize();
        }
    }
    MediaFoundationWriterThread(const MediaFoundationWriterThread&) = delete;
    MediaFoundationWriterThread& operator=(const MediaFoundationWriterThread&) = delete;

  private:
    bool comInitialised_;
    bool mediaFoundationStarted_;
    int priority_;
};

}  // namespace

std::unique_ptr<WriterThreadScope> MftRecordingEncoders::enterWriterThread() {
    return std::make_unique<MediaFoundationWriterThread>();
}

std::unique_ptr<PictureEncoder> MftRecordingEncoders::openPictureEncoder(int32_t width,
                                                                         int32_t height,
                                                                         CaptureError& error) {
    std::unique_ptr<MfH264Encoder> encoder;
    const HRESULT hr = MfH264Encoder::Open(width, height, encoder);
    if (FAILED(hr)) {
        error =
            hr == E_OUTOFMEMORY ? CaptureError::RegionTooLarge : CaptureError::EncoderUnavailable;
        return nullptr;
    }
    error = CaptureError::Ok;
    return std::make_unique<MftPictureEncoder>(std::move(encoder));
}

std::unique_ptr<SoundEncoder> MftRecordingEncoders::openSoundEncoder(int32_t channelCount) {
    std::unique_ptr<MfAacEncoder> encoder;
    if (FAILED(MfAacEncoder::Open(channelCount, encoder))) {
        return nullptr;
    }
    return std::make_unique<MftSoundEncoder>(std::move(encoder));
}

}  // namespace kestrelia
