#pragma once

#include <windows.h>
#include <codecapi.h>
#include <mfobjects.h>

#include <cstdint>

#include "win32/capture/com_ptr.h"

namespace kestrelia {

// The stream the encoder makes: H.264 of profile, progressive, 30 frames a
// second nominal, square pixels, at the writer's average bit rate, tagged
// BT.709 with limited range, as the colour conversion in front of it
// produces.
HRESULT CreateH264OutputType(int32_t width, int32_t height, eAVEncH264VProfile profile,
                             ComPtr<IMFMediaType>& type);

// The frames handed to the encoder: NV12 (a full-size luma plane, then
// half-size interleaved chroma), rows top-down and Nv12StrideBytes apart,
// otherwise described like the output.
HRESULT CreateNv12InputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type);

// Bytes of one NV12 picture of that size, or 0 when it is not a size the
// encoder takes (odd, not positive) or not one buffer can hold.
uint32_t Nv12PictureBytes(int32_t width, int32_t height);

// The distance between the rows of a frame handed to the encoder: the width
// rounded up to 4 bytes, as GStreamer lays frames out. Wine's encoder reads
// them so whatever stride the input type states: rows width bytes apart
// came out sheared, and it read past the end of the buffer.
int32_t Nv12StrideBytes(int32_t width);

// Bytes of one frame handed to the encoder, rows Nv12StrideBytes apart; 0
// as for Nv12PictureBytes.
uint32_t Nv12FrameBytes(int32_t width, int32_t height);

}  // namespace kestrelia
