#pragma once

#include <string>
#include <string_view>

#include "core/app/output_path.h"
#include "core/capture/capture_error.h"
#include "core/capture/capture_region.h"
#include "core/capture/recording_control.h"

namespace kestrelia {

// How many names one second may take before starting gives up.
inline constexpr int kMaxRecordingCopiesPerSecond = 1000;

struct RecordingStart {
    CaptureError result;
    std::u16string path;  // the file being written; the last one tried on failure
};

// Starts the engine on the first free recording name for the moment `time`
// in folder. The writers create their file exclusively, so a name that is
// taken, even one taken a moment ago by another program, is never
// overwritten: the next number is tried instead.
RecordingStart StartRecordingInFolder(RecordingControl& engine, const CaptureRegion& region,
                                      std::u16string_view folder, const LocalTime& time,
                                      PathStyle style);

}  // namespace kestrelia
