#include "mp4/recording_recovery.h"

#include "mp4/mp4_finaliser.h"

namespace kestrelia {

RecoveryReport RecoverUnfinishedRecordings(RecoveryFolder& folder) {
    RecoveryReport report;
    for (const std::u16string& name : folder.mp4FileNames()) {
        const std::unique_ptr<ByteFile> file = folder.openUnlessInUse(name);
        // Only a file in the fragmented form a recording is written in is
        // touched; a finished one has no mvex and is no candidate.
        if (!file || !PlanMp4Finish(*file)) {
            continue;
        }
        if (FinaliseFragmentedMp4(*file, *file) == CaptureError::Ok) {
            ++report.finished;
        } else {
            ++report.failed;
        }
    }
    return report;
}

}  // namespace kestrelia
