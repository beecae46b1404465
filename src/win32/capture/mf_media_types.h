#pragma once

#include <windows.h>
#include <mfobjects.h>

#include <cstdint>

#include "capture/com_ptr.h"

namespace kestrelia {

// The stream stored in the file: H.264, progressive, 30 frames a second,
// square pixels, at the writer's average bit rate. Everything else is left
// to the encoder's defaults.
HRESULT CreateH264OutputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type);

// The frames handed to the encoder: uncompressed 32-bit RGB as the grabber
// delivers it, otherwise described like the output.
HRESULT CreateRgb32InputType(int32_t width, int32_t height, ComPtr<IMFMediaType>& type);

}  // namespace kestrelia
