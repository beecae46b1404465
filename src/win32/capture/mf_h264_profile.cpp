/*
 * Tries H.264 output types on an encoder from the best profile down and reports the one it took.
 */
#include "win32/capture/mf_h264_profile.h"

#include <initializer_list>

#include "win32/capture/com_ptr.h"
#include "win32/capture/mf_media_types.h"

namespace kestrelia {

HRESULT SetBestH264OutputType(IMFTransform& transform, DWORD outputStreamId, int32_t width,
                              int32_t height, eAVEncH264VProfile& profile) {
    HRESULT hr = E_FAIL;
    for (const eAVEncH264VProfile wanted :
         {eAVEncH264VProfile_High, eAVEncH264VProfile_Main, eAVEncH264VProfile_Base}) {
        ComPtr<IMFMediaType> type;
        // A type that cannot be built ends the search at once with that error, not with the
        // encoder's answer.
        hr = CreateH264OutputType(width, height, wanted, type);
        if (FAILED(hr)) {
            return hr;
        }
        hr = transform.SetOutputType(outputStreamId, type.Get(), 0);
        if (SUCCEEDED(hr)) {
            profile = wanted;
            return hr;
        }
    }
    return hr;
}

}  // namespace kestrelia
