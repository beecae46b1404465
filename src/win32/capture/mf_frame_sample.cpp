/*
 * Packs a captured frame into a new Media Foundation sample. It checks the frame and sizes a
 * memory buffer in 64-bit arithmetic. It then copies the rows bottom-up into that buffer without
 * stride padding and wraps it in a sample with the given time and the nominal frame duration.
 */
#include "capture/mf_frame_sample.h"

#include <mfapi.h>

#include <cstring>
#include <limits>
#include <utility>

#include "capture/video_writer.h"

namespace kestrelia {

namespace {

constexpr uint32_t kBytesPerPixel = 4;

bool IsUsableFrame(const FrameView& frame) {
    return frame.pixels != nullptr && frame.width > 0 && frame.height > 0 &&
           static_cast<int64_t>(frame.strideBytes) >= int64_t{frame.width} * kBytesPerPixel;
}

// Row `row` from the bottom of the picture, wherever the frame keeps it.
const uint8_t* RowFromBottom(const FrameView& frame, int32_t row) {
    // For a top-down frame of height 1080, row 0 from the bottom is memory row 1079; a bottom-up
    // frame keeps it at row 0.
    const int32_t rowInMemory = frame.rowOrder == RowOrder::BottomUp ? row : frame.height - 1 - row;
    return frame.pixels + static_cast<size_t>(rowInMemory) * static_cast<size_t>(frame.strideBytes);
}

HRESULT CopyIntoBuffer(const FrameView& frame, uint64_t rowBytes, uint32_t totalBytes,
                       IMFMediaBuffer& buffer) {
    BYTE* destination = nullptr;
    DWORD capacity = 0;
    HRESULT hr = buffer.Lock(&destination, &capacity, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    // A buffer that reports less room than asked gives E_OUTOFMEMORY rather than a partial copy.
    if (capacity >= totalBytes) {
        // Destination rows are rowBytes apart, so any padding past each source row is dropped.
        for (int32_t row = 0; row < frame.height; ++row) {
            std::memcpy(destination + static_cast<size_t>(row) * rowBytes,
                        RowFromBottom(frame, row), static_cast<size_t>(rowBytes));
        }
    } else {
        hr = E_OUTOFMEMORY;
    }
    // Unlocked on both paths, and the length is set only after a full copy.
    buffer.Unlock();
    if (SUCCEEDED(hr)) {
        hr = buffer.SetCurrentLength(totalBytes);
    }
    return hr;
}

}  // namespace

HRESULT CreateFrameSample(const FrameView& frame, int64_t sampleTime100ns,
                          ComPtr<IMFSample>& sample) {
    if (!IsUsableFrame(frame)) {
        return E_INVALIDARG;
    }
    // Counted in 64 bits: a large frame must not wrap to a small buffer.
    const uint64_t rowBytes = static_cast<uint64_t>(frame.width) * kBytesPerPixel;
    const uint64_t totalBytes64 = rowBytes * static_cast<uint64_t>(frame.height);
    // For example, 40 000 by 30 000 pixels needs 4 800 000 000 bytes, above the 4 294 967 295 a
    // DWORD holds.
    if (totalBytes64 > std::numeric_limits<DWORD>::max()) {
        return E_INVALIDARG;  // more than a media buffer can hold
    }
    const auto totalBytes = static_cast<uint32_t>(totalBytes64);

    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(totalBytes, &buffer);
    if (SUCCEEDED(hr)) {
        hr = CopyIntoBuffer(frame, rowBytes, totalBytes, *buffer.Get());
    }
    ComPtr<IMFSample> created;
    if (SUCCEEDED(hr)) {
        hr = MFCreateSample(&created);
    }
    if (SUCCEEDED(hr)) {
        hr = created->AddBuffer(buffer.Get());
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetSampleTime(sampleTime100ns);
    }
    if (SUCCEEDED(hr)) {
        hr = created->SetSampleDuration(kSampleDuration100ns);
    }
    if (SUCCEEDED(hr)) {
        sample = std::move(created);
    }
    return hr;
}

}  // namespace kestrelia
