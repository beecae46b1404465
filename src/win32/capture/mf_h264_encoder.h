#pragma once

#include <windows.h>
#include <codecapi.h>
#include <mfobjects.h>
#include <mftransform.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "win32/capture/com_ptr.h"

namespace kestrelia {

// One picture out of the encoder: an access unit in Annex B. It is shown at
// the time of the frame it encodes. Decode times are the frames' times in the
// order the frames went in, so they rise; a picture that an encoder with
// B-frames moved ahead of frames it is shown after is decoded later than it
// is shown, which MP4 states as a negative composition offset.
struct EncodedPicture {
    std::vector<uint8_t> annexB;
    int64_t decodeTime100ns = 0;
    int64_t presentationTime100ns = 0;
    bool isKeyFrame = false;
};

// The system's software H.264 encoder transform, driven synchronously:
// NV12 frames in, Annex B pictures out, asked for a key frame every second,
// no B-frames, low latency and the best profile it offers. Microsoft's
// encoder does as asked. Wine 10's refuses every ICodecAPI setting
// (E_NOTIMPL: no low latency, no key-frame interval, B-frames stay), takes
// an output type of any profile but makes High regardless, and runs x264
// at its defaults: a key frame every ten seconds, 2 Mbit/s, 46 frames held
// back before the first picture comes out.
//
// Each picture takes its times from the frames kept here, never the
// encoder's own: Wine 10's encoder shifts its output times by 1000 hours.
// The encoder's time only tells which of the held frames a picture is.
// Opened, used and destroyed on one thread, which has COM and Media
// Foundation started.
class MfH264Encoder {
  public:
    // Finds, activates and configures the encoder for width x height (even
    // sides). A failure means the encoder is unavailable.
    static HRESULT Open(int32_t width, int32_t height, std::unique_ptr<MfH264Encoder>& encoder);
    ~MfH264Encoder();
    MfH264Encoder(const MfH264Encoder&) = delete;
    MfH264Encoder& operator=(const MfH264Encoder&) = delete;

    // SPS and PPS in Annex B when the encoder states them in its output
    // type; empty when they come in band with the first key frame.
    const std::vector<uint8_t>& parameterSetsAnnexB() const { return parameterSets_; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The profile the encoder took for its output type.
    eAVEncH264VProfile profile() const { return profile_; }
    // Whether the encoder took the request for low latency.
    bool lowLatency() const { return lowLatency_; }

    // An empty NV12 frame of the opened size, in a buffer as the encoder
    // wants it, for the caller to fill and hand to encode.
    HRESULT createFrameSample(ComPtr<IMFSample>& sample) const;

    // Encodes frame as the one at time100ns and appends the pictures the
    // encoder hands out meanwhile. The encoder may keep a reference to
    // frame, which must not be changed afterwards.
    HRESULT encode(IMFSample& frame, int64_t time100ns, std::vector<EncodedPicture>& pictures);

    // Ends the stream and appends the pictures the encoder still held.
    HRESULT drain(std::vector<EncodedPicture>& pictures);

  private:
    MfH264Encoder(ComPtr<IMFActivate> activate, ComPtr<IMFTransform> transform, int32_t width,
                  int32_t height);
    HRESULT configure();
    HRESULT readOutputStreamInfo();
    HRESULT collectOutput(std::vector<EncodedPicture>& pictures);
    HRESULT takePicture(IMFSample& sample, std::vector<EncodedPicture>& pictures, bool& took);
    std::deque<int64_t>::iterator frameOfPicture(std::optional<int64_t> encoderTime100ns);
    HRESULT acceptNewOutputType();

    ComPtr<IMFActivate> activate_;
    ComPtr<IMFTransform> transform_;
    int32_t width_;
    int32_t height_;
    DWORD inputStreamId_ = 0;
    DWORD outputStreamId_ = 0;
    DWORD inputAlignment_ = 0;
    eAVEncH264VProfile profile_ = eAVEncH264VProfile_Base;
    bool lowLatency_ = false;
    // Reused for every output; null when the transform provides its own.
    ComPtr<IMFSample> outputSample_;
    std::vector<uint8_t> parameterSets_;
    // The times of the frames handed in whose pictures are not out yet, and
    // the decode times not yet given to a picture; oldest first, both.
    std::deque<int64_t> heldFrameTimes100ns_;
    std::deque<int64_t> decodeTimes100ns_;
    // The encoder's output time less the time of the frame it encodes.
    std::optional<int64_t> encoderTimeShift100ns_;
};

}  // namespace kestrelia
