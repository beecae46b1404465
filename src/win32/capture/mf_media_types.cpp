/*
 * Builds the Media Foundation types for the encoder's H.264 output and NV12 input from one shared
 * description, and computes the NV12 row stride and buffer sizes the encoder's frames need.
 */
#include "win32/capture/mf_media_types.h"

#include <codecapi.h>
#include <mfapi.h>

#include <limits>
#include <optional>
#include <utility>

#include "core/capture/video_writer.h"

namespace kestrelia {

namespace {

// Media Foundation packs sizes and ratios as high 32 bits, low 32 bits.
uint64_t PackPair(uint32_t high, uint32_t low) {
    // For example 1920 by 1080 packs to 0x0000078000000438.
    return (uint64_t{high} << 32) | low;
}

// Both sides carry the same description apart from the subtype, the bit
// rate and the stride: Wine's encoder refuses an input type whose shared
// attributes differ from its output type's.
HRESULT CreateVideoType(const GUID& subtype, std::optional<uint32_t> averageBitRate,
                        std::optional<eAVEncH264VProfile> profile,
                        std::optional<uint32_t> strideBytes, int32_t width, int32_t height,
                        ComPtr<IMFMediaType>& type) {
    ComPtr<IMFMediaType> created;
    // Each setter below runs only while hr still succeeds, so the first failing call's result is
    // the one returned and the rest are skipped.
    HRESULT hr = MFCreateMediaType(&created);
    const auto setGuid = [&](const GUID& key, const GUID& value) {
        if (SUCCEEDED(hr)) {
            hr = created->SetGUID(key, value);
        }
    };
    const auto setUint32 = [&](const GUID& key, uint32_t value) {
        if (SUCCEEDED(hr)) {
            hr = created->SetUINT32(key, value);
        }
    };
    const auto setPair = [&](const GUID& key, uint32_t high, uint32_t low) {
        if (SUCCEEDED(hr)) {
            hr = created->SetUINT64(key, PackPair(high, low));
        }
    };
    setGuid(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    setGuid(MF_MT_SUBTYPE, subtype);
    if (averageBitRate) {
        setUint32(MF_MT_AVG_BITRATE, *averageBitRate);
    }
    if (profile) {
        // Media Foundation carries the H.264 profile in MF_MT_MPEG2_PROFILE.
        setUint32(MF_MT_MPEG2_PROFILE, static_cast<uint32_t>(*profile));
    }
    setUint32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    setPair(MF_MT_FRAME_SIZE, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    setPair(MF_MT_FRAME_RATE, kNominalFramesPerSecond, 1);
    setPair(MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    setUint32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709);
    setUint32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709);
    setUint32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    setUint32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
    if (strideBytes) {
        setUint32(MF_MT_DEFAULT_STRIDE, *strideBytes);
    }
    // type is left as it was on any failure.
    if (SUCCEEDED(hr)) {
        type = std::move(created);
    }
    return hr;
}

}  // namespace

HRESULT CreateH264OutputType(int32_t width, int32_t height, eAVEncH264VProfile profile,
                             ComPtr<IMFMediaType>& type) {
    return CreateVideoType(MFVideoFormat_H264, kAverageBitRate, profile, std::nullopt, width,
                           height, type);
}

HRESULT CreateNv12InputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type) {
    return CreateVideoType(MFVideoFormat_NV12, std::nullopt, std::nullopt,
                           static_cast<uint32_t>(Nv12StrideBytes(width)), width, height, type);
}

int32_t Nv12StrideBytes(int32_t width) {
    // Rounds up to a multiple of 4: 1366 gives 1368, 1920 stays 1920.
    return (width + 3) / 4 * 4;
}

uint32_t Nv12FrameBytes(int32_t width, int32_t height) {
    // The size check runs on the true width so odd or non-positive sizes still give 0; the size is
    // then taken over the padded stride, so 1366 by 768 gives 1368 times 768 times 3 / 2 =
    // 1575936.
    return Nv12PictureBytes(width, height) == 0 ? 0
                                                : Nv12PictureBytes(Nv12StrideBytes(width), height);
}

uint32_t Nv12PictureBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return 0;
    }
    // Multiplied in 64 bits so large sides cannot overflow before the check: luma is width times
    // height, chroma half that, so 1920 by 1080 gives 3110400.
    const uint64_t bytes =
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 3 / 2;
    return bytes <= std::numeric_limits<DWORD>::max() ? static_cast<uint32_t>(bytes) : 0;
}

}  // namespace kestrelia
