/*
 * Starts a recording under the first free numbered name for its second, trying the next copy only
 * while the engine reports OutputExists.
 */
#include "core/app/recording_start.h"

namespace kestrelia {

RecordingStart StartRecordingInFolder(RecordingControl& engine, const CaptureRegion& region,
                                      std::u16string_view folder, const LocalTime& time,
                                      PathStyle style) {
    // If every copy up to kMaxRecordingCopiesPerSecond exists, the result stays OutputExists and
    // the path is the last one tried.
    RecordingStart start{CaptureError::OutputExists, {}};
    for (int copy = 1; copy <= kMaxRecordingCopiesPerSecond; ++copy) {
        start.path = JoinOutputPath(folder, RecordingFileName(time, copy), style);
        start.result = engine.start(region, start.path);
        if (start.result != CaptureError::OutputExists) {
            break;
        }
    }
    return start;
}

}  // namespace kestrelia
