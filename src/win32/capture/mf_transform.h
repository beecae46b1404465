#pragma once

#include <windows.h>
#include <mfobjects.h>
#include <mftransform.h>

#include <cstdint>
#include <vector>

#include "win32/capture/com_ptr.h"

namespace kestrelia {

// What the encoder transforms share of driving Media Foundation: finding
// them, their streams, the samples handed in and out, and the messages
// that start and end a stream.

// The transforms of category that turn input into output, best first.
std::vector<ComPtr<IMFActivate>> FindTransforms(const GUID& category,
                                                const MFT_REGISTER_TYPE_INFO& input,
                                                const MFT_REGISTER_TYPE_INFO& output, UINT32 flags);

// Fixed single-stream transforms may leave their stream numbers to the
// caller's assumption (0 and 0); Wine's do.
void ReadStreamIds(IMFTransform& transform, DWORD& inputStreamId, DWORD& outputStreamId);

// A sample of one memory buffer of bytes, aligned as a transform asks
// (cbAlignment: 0 or 1 for none).
HRESULT CreateBufferSample(DWORD bytes, DWORD alignment, ComPtr<IMFSample>& sample);

// The sample a transform's output stream writes into: of the size the
// stream asks (bytesWhenUnsaid when it names none), or null when the
// transform provides samples of its own.
HRESULT CreateOutputSample(IMFTransform& transform, DWORD streamId, DWORD bytesWhenUnsaid,
                           ComPtr<IMFSample>& sample);

// One ProcessOutput call on streamId. reusable is the caller's sample,
// emptied first, or null when the transform provides its own; produced is
// whichever holds the output.
HRESULT ProcessOneOutput(IMFTransform& transform, DWORD streamId, IMFSample* reusable,
                         ComPtr<IMFSample>& produced);

// The bytes a sample holds, in one piece.
HRESULT CopySampleBytes(IMFSample& sample, std::vector<uint8_t>& bytes);

// Takes the output type the transform offers after a stream change.
HRESULT AcceptOfferedOutputType(IMFTransform& transform, DWORD streamId);

// Once both types are set: the stream begins.
void BeginStreaming(IMFTransform& transform);
// The stream ends; what the transform still holds comes out next.
HRESULT BeginDrain(IMFTransform& transform);

}  // namespace kestrelia
