#pragma once

#include <windows.h>
#include <codecapi.h>
#include <mftransform.h>

#include <cstdint>

namespace kestrelia {

// Sets the encoder's output type to the best H.264 profile it takes: High,
// else Main, else Baseline. High and Main compress screen content better
// (CABAC, the 8x8 transform) at the same bit rate; Microsoft's encoder
// offers all three. Wine 10's takes an output type of any profile and
// makes High whatever it took, so asking for High first is also what keeps
// profile true there. profile is the one taken; a failure is the encoder's
// answer to Baseline.
HRESULT SetBestH264OutputType(IMFTransform& transform, DWORD outputStreamId, int32_t width,
                              int32_t height, eAVEncH264VProfile& profile);

}  // namespace kestrelia
