#pragma once

#include <string>
#include <string_view>

#include "core/capture/capture_error.h"

namespace kestrelia {

// The warning shown when a recording cannot start: one sentence with the
// reason, e.g. "The recording could not start because the disk is full."
std::u16string StartFailureText(CaptureError error);

// The warning shown when a recording ended by itself, e.g. on a full disk:
// the reason, and where what was recorded so far is kept.
std::u16string RecordingEndedText(CaptureError error, std::u16string_view path);

// The warning shown when the file was moved or deleted while it was
// recorded: its old path no longer holds it, so none is named. error is Ok
// for a recording stopped as usual, or what ended it.
std::u16string MovedRecordingText(CaptureError error);

// The warning shown when the folder picked has a name that cannot reach the
// recorder unchanged: shownFolder is how the chooser showed it.
std::u16string FolderNameNotCarriedText(std::u16string_view shownFolder);

// The warning shown when Record finds no output folder: the system named no
// absolute folder to put recordings in, and none was chosen.
std::u16string NoOutputFolderText();

}  // namespace kestrelia
