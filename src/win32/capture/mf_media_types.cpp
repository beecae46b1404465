#include "capture/mf_media_types.h"

#include <mfapi.h>

#include <optional>
#include <utility>

#include "capture/video_writer.h"

namespace kestrelia {

namespace {

// Media Foundation packs sizes and ratios as high 32 bits, low 32 bits.
uint64_t PackPair(uint32_t high, uint32_t low) {
    return (uint64_t{high} << 32) | low;
}

HRESULT CreateVideoType(const GUID& subtype, std::optional<uint32_t> averageBitRate, int32_t width,
                        int32_t height, ComPtr<IMFMediaType>& type) {
    ComPtr<IMFMediaType> created;
    HRESULT hr = MFCreateMediaType(&created);
    if (SUCCEEDED(hr)) {
        hr = created->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetGUID(MF_MT_SUBTYPE, subtype);
    }
    if (SUCCEEDED(hr) && averageBitRate) {
        hr = created->SetUINT32(MF_MT_AVG_BITRATE, *averageBitRate);
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetUINT64(MF_MT_FRAME_SIZE, PackPair(static_cast<uint32_t>(width),
                                                           static_cast<uint32_t>(height)));
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetUINT64(MF_MT_FRAME_RATE, PackPair(kNominalFramesPerSecond, 1));
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, PackPair(1, 1));
    }
    if (SUCCEEDED(hr)) {
        type = std::move(created);
    }
    return hr;
}

}  // namespace

HRESULT CreateH264OutputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type) {
    return CreateVideoType(MFVideoFormat_H264, kAverageBitRate, width, height, type);
}

HRESULT CreateRgb32InputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type) {
    return CreateVideoType(MFVideoFormat_RGB32, std::nullopt, width, height, type);
}

}  // namespace kestrelia
