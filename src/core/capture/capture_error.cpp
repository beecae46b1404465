#include "capture/capture_error.h"

namespace kestrelia {

std::u16string_view CaptureErrorText(CaptureError error) {
    switch (error) {
        case CaptureError::Ok:
            return u"No error.";
        case CaptureError::DisplayUnavailable:
            return u"The display cannot be opened for recording.";
        case CaptureError::GrabFailed:
            return u"The screen could not be read.";
        case CaptureError::OutputUnwritable:
            return u"The output file cannot be created in that folder.";
        case CaptureError::EncoderUnavailable:
            return u"The video encoder cannot be opened.";
        case CaptureError::DiskFull:
            return u"The disk is full; the recording was ended and what was written is kept.";
        case CaptureError::WriteFailed:
            return u"Writing the video failed; the recording was ended and what was written is "
                   u"kept.";
        case CaptureError::ThreadFailed:
            return u"The recording thread could not be started.";
        case CaptureError::AlreadyRecording:
            return u"A recording is already running.";
        case CaptureError::OutputExists:
            return u"A file of that name already exists.";
        case CaptureError::WaylandSession:
            return u"Screen recording is not available in a Wayland session.";
    }
    return u"Unknown error.";
}

}  // namespace kestrelia
