/*
 * Maps write failures to CaptureError, singling out a full disk or quota.
 */
#include "linux/encode/ffmpeg_error.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace kestrelia {

CaptureError WriteErrorFromErrno(int errnoValue) {
    if (errnoValue == ENOSPC || errnoValue == EDQUOT) {
        return CaptureError::DiskFull;
    }
    return CaptureError::WriteFailed;
}

CaptureError WriteErrorFromAvError(int averror) {
    // AVUNERROR turns an FFmpeg error code back into its errno value.
    return WriteErrorFromErrno(AVUNERROR(averror));
}

}  // namespace kestrelia
