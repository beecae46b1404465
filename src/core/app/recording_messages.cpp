#include "app/recording_messages.h"

namespace kestrelia {

std::u16string StartFailureText(CaptureError error) {
    if (error == CaptureError::OutputExists) {
        // Every numbered name was tried.
        return u"The recording could not start because every file name for this second is "
               u"taken.";
    }
    std::u16string text = u"The recording could not start because ";
    text += CaptureErrorReason(error);
    text += u".";
    return text;
}

std::u16string RecordingEndedText(CaptureError error, std::u16string_view path) {
    std::u16string text = u"The recording stopped because ";
    text += CaptureErrorReason(error);
    text += u". What was recorded so far is kept in ";
    text += path;
    text += u".";
    return text;
}

}  // namespace kestrelia
