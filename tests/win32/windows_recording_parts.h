#pragma once

#include "win32/capture/mft_recording_encoders.h"
#include "win32/capture/win32_recording_files.h"

namespace kestrelia::test_support {

// What kestrelia.exe records with: the core's RecordingWriter over these.
// They outlive every writer made on them.
struct WindowsRecordingParts {
    MftRecordingEncoders encoders;
    Win32RecordingFiles files;
};

}  // namespace kestrelia::test_support
