#include "app/recording_messages.h"

#include "app/display_session.h"

namespace kestrelia {

namespace {

// The cause, as the end of "... because <reason>."
std::u16string_view Reason(CaptureError error) {
    switch (error) {
        case CaptureError::DisplayUnavailable:
            return u"the display cannot be opened";
        case CaptureError::GrabFailed:
            return u"the screen could not be read";
        case CaptureError::OutputUnwritable:
            return u"the output folder is not writable";
        case CaptureError::EncoderUnavailable:
            return u"the video encoder is unavailable";
        case CaptureError::DiskFull:
            return u"the disk is full";
        case CaptureError::ThreadFailed:
            return u"the recording thread could not be started";
        case CaptureError::AlreadyRecording:
            return u"a recording is already running";
        case CaptureError::OutputExists:
            return u"every file name for this second is taken";
        case CaptureError::WaylandSession:
            return u"screen recording is not available in a Wayland session";
        case CaptureError::Ok:
        case CaptureError::WriteFailed:
            break;
    }
    return u"writing the video failed";
}

}  // namespace

std::u16string StartFailureText(CaptureError error) {
    if (error == CaptureError::WaylandSession) {
        return std::u16string(kWaylandRefusalText);  // says what to do instead
    }
    std::u16string text = u"The recording could not start because ";
    text += Reason(error);
    text += u".";
    return text;
}

std::u16string RecordingEndedText(CaptureError error, std::u16string_view path) {
    std::u16string text = u"The recording stopped because ";
    text += Reason(error);
    text += u". What was recorded so far is kept in ";
    text += path;
    text += u".";
    return text;
}

}  // namespace kestrelia
