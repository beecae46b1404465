#pragma once

#include <windows.h>
// MinGW-w64's mfreadwrite.h uses IMFMediaSink without declaring it.
#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "capture/com_ptr.h"
#include "capture/video_writer.h"

namespace kestrelia {

// Writes H.264 in MP4 through a Media Foundation sink writer, which picks
// the encoder and the container from the file name. WriteSample waits while
// the sink writer's own queue is full, so no frame waits here and
// queuedFrames stays 0. Needs a live MediaFoundationSession.
class MfWriter final : public VideoWriter {
  public:
    ~MfWriter() override;

    CaptureError open(const std::u16string& path, int32_t width, int32_t height) override;
    CaptureError write(const FrameView& frame, int64_t sampleTime100ns) override;
    CaptureError finish() override;
    void discard() override;

    // The result of the last Media Foundation call that mattered, for
    // diagnostics; S_OK after a success.
    HRESULT lastHresult() const { return lastHresult_.load(); }

  private:
    HRESULT createWriter(const wchar_t* path, int32_t width, int32_t height);
    void forget();

    ComPtr<IMFSinkWriter> writer_;
    DWORD streamIndex_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::u16string path_;
    // Set by write on the capture thread, read from any.
    std::atomic<HRESULT> lastHresult_{S_OK};
};

}  // namespace kestrelia
