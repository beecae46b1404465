#pragma once

#include <windows.h>
#include <mfobjects.h>
#include <mftransform.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio/audio_timeline.h"
#include "core/mp4/fragmented_mp4_writer.h"
#include "win32/capture/com_ptr.h"

namespace kestrelia {

// One raw AAC frame (no ADTS header) with the recording clock's time of
// its first decoded sample, priming included, as AacSample wants it.
struct EncodedAacFrame {
    std::vector<uint8_t> frame;
    int64_t sampleTime48k = 0;
};

// An AAC-LC encoder transform found through MFTEnumEx, driven
// synchronously: the gapless 48 kHz 16-bit PCM of the sound track in, raw
// AAC frames out at about 128 kbit/s. The frames are timed by counting
// them from the first sound handed in, never by the transform's own times.
// Used by one thread at a time; Media Foundation must be started.
class MfAacEncoder {
  public:
    // Finds, activates and configures an encoder for channelCount (1 or 2)
    // channels. MF_E_TOPO_CODEC_NOT_FOUND when the system has none (Wine
    // 10 has none); another failure when those it has refuse the format.
    static HRESULT Open(int32_t channelCount, std::unique_ptr<MfAacEncoder>& encoder);
    ~MfAacEncoder();
    MfAacEncoder(const MfAacEncoder&) = delete;
    MfAacEncoder& operator=(const MfAacEncoder&) = delete;

    // The track as the core writer declares it: the AudioSpecificConfig
    // from the transform's output type (MF_MT_USER_DATA), or the plain
    // AAC-LC one when it states none.
    const AacTrackFormat& format() const { return format_; }

    // Encodes block, which follows the last one without a gap (the first
    // sets where the track starts), and appends the frames handed out.
    HRESULT encode(const PcmBlock& block, std::vector<EncodedAacFrame>& frames);
    // Ends the stream and appends the frames the transform still held.
    HRESULT drain(std::vector<EncodedAacFrame>& frames);

  private:
    MfAacEncoder(ComPtr<IMFActivate> activate, ComPtr<IMFTransform> transform,
                 int32_t channelCount);
    HRESULT configure();
    HRESULT readOutputStreamInfo();
    HRESULT collectOutput(std::vector<EncodedAacFrame>& frames);
    HRESULT takeFrame(IMFSample& sample, std::vector<EncodedAacFrame>& frames);

    ComPtr<IMFActivate> activate_;
    ComPtr<IMFTransform> transform_;
    int32_t channelCount_;
    DWORD inputStreamId_ = 0;
    DWORD outputStreamId_ = 0;
    // Reused for every output; null when the transform provides its own.
    ComPtr<IMFSample> outputSample_;
    AacTrackFormat format_;
    // Where the first frame's sound starts on the track, and frames out so far.
    std::optional<int64_t> firstSampleTime48k_;
    int64_t framesOut_ = 0;
    // PCM frames handed in so far, for the transform's input times.
    int64_t pcmFramesIn_ = 0;
};

// The AudioSpecificConfig in the user data of an AAC media type: what
// follows the 12 bytes of HEAACWAVEINFO's payload description. Empty when
// there is none.
std::vector<uint8_t> AudioSpecificConfigFromUserData(const std::vector<uint8_t>& userData);

}  // namespace kestrelia
