/*
 * Maps each CaptureError to a lowercase clause that finishes a sentence, and turns that clause
 * into a sentence of its own by capitalising it and adding a full stop.
 */
#include "core/capture/capture_error.h"

namespace kestrelia {

std::u16string_view CaptureErrorReason(CaptureError error) {
    switch (error) {
        case CaptureError::Ok:
            return u"nothing went wrong";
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
        case CaptureError::WriteFailed:
            // WriteFailed leaves the switch on purpose and shares the text below, which also
            // serves any value not named in the switch.
            break;
        case CaptureError::ThreadFailed:
            return u"the recording thread could not be started";
        case CaptureError::AlreadyRecording:
            return u"a recording is already running";
        case CaptureError::OutputExists:
            return u"a file of that name already exists";
        case CaptureError::PortalUnavailable:
            return u"the desktop offers no screen-sharing portal "
                   u"(org.freedesktop.portal.ScreenCast)";
        case CaptureError::ChoiceCancelled:
            return u"the choice of the screen to share was cancelled";
        case CaptureError::PortalFailed:
            return u"the desktop did not start sharing the screen";
        case CaptureError::StreamEnded:
            return u"the desktop stopped sharing the screen";
        case CaptureError::RegionTooLarge:
            return u"the region is too large for the screen or for the memory available";
    }
    return u"writing the video failed";
}

std::u16string CaptureErrorText(CaptureError error) {
    std::u16string text(CaptureErrorReason(error));
    // Only an ASCII lowercase first letter is raised: for DiskFull, 't' minus 'a' plus 'A' gives
    // 'T', so "the disk is full" becomes "The disk is full." after the stop is added.
    if (!text.empty() && text.front() >= u'a' && text.front() <= u'z') {
        text.front() = static_cast<char16_t>(text.front() - u'a' + u'A');
    }
    // The reasons carry no closing stop of their own, so one is always added here.
    text += u".";
    return text;
}

}  // namespace kestrelia
