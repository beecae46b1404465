#include "mp4/recording_recovery.h"

#include <system_error>

#include "mp4/mp4_finaliser.h"

namespace kestrelia {

RecoveryReport RecoverUnfinishedRecordings(RecoveryFolder& folder, const std::atomic<bool>* stop) {
    RecoveryReport report;
    for (const std::u16string& name : folder.mp4FileNames()) {
        if (stop != nullptr && stop->load()) {
            break;
        }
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

RecoveryInBackground::RecoveryInBackground(std::unique_ptr<RecoveryFolder> folder)
    : folder_(std::move(folder)) {
    try {
        thread_ = std::thread([this] { report_ = RecoverUnfinishedRecordings(*folder_, &stop_); });
    } catch (const std::system_error&) {
        // Without a thread the files simply wait for the next start.
    }
}

RecoveryInBackground::~RecoveryInBackground() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

RecoveryReport RecoveryInBackground::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return report_;
}

}  // namespace kestrelia
