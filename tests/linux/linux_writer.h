#pragma once

#include "core/encode/recording_writer.h"
#include "linux/encode/linux_recording_encoders.h"
#include "linux/encode/posix_recording_files.h"

namespace kestrelia::test_support {

// The encoders and files of the Linux programs, for writers made as they
// make theirs: they outlive every writer of the test program.
inline LinuxRecordingEncoders& LinuxEncoders() {
    static LinuxRecordingEncoders encoders;
    return encoders;
}

inline PosixRecordingFiles& LinuxFiles() {
    static PosixRecordingFiles files;
    return files;
}

}  // namespace kestrelia::test_support
