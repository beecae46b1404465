/*
 * Composes the warning texts for a recording that cannot start, a recording that ended by itself,
 * a file that was moved, an unusable folder and a missing output folder. Most of them wrap the
 * phrase that CaptureErrorReason gives for an error in a fixed sentence.
 */
#include "core/app/recording_messages.h"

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

// The path is named here because the file stays where it was, unlike in MovedRecordingText, which
// names none.
std::u16string RecordingEndedText(CaptureError error, std::u16string_view path) {
    std::u16string text = u"The recording stopped because ";
    text += CaptureErrorReason(error);
    text += u". What was recorded so far is kept in ";
    text += path;
    text += u".";
    return text;
}

std::u16string MovedRecordingText(CaptureError error) {
    constexpr std::u16string_view kMoved =
        u"The file was moved or deleted during the recording. If it was moved, ";
    // Ok means an ordinary stop, so no reason is given; otherwise the reason comes first and the
    // moved-file sentence closes the text.
    if (error == CaptureError::Ok) {
        return std::u16string(kMoved) + u"it was finished where it is now.";
    }
    std::u16string text = u"The recording stopped because ";
    text += CaptureErrorReason(error);
    text += u". ";
    text += kMoved;
    text += u"what was recorded so far is kept where it is now.";
    return text;
}

std::u16string FolderNameNotCarriedText(std::u16string_view shownFolder) {
    std::u16string text = u"The folder \"";
    text += shownFolder;
    text +=
        u"\" cannot be used: its name is not valid UTF-8, and recordings take UTF-8 names "
        u"only. Choose another folder.";
    return text;
}

std::u16string NoOutputFolderText() {
    return u"The recording could not start because no folder for recordings could be found: "
           u"the system does not say where your profile or Pictures folder is. Choose a folder "
           u"with \"Browse...\".";
}

}  // namespace kestrelia
