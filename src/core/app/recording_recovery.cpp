#include "core/app/recording_recovery.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "core/app/output_path.h"
#include "core/mp4/mp4_file_head.h"
#include "core/mp4/mp4_finaliser.h"

namespace kestrelia {

namespace {

enum class Outcome { Skipped, Finished, Failed, Refused };

Outcome RecoverOne(RecoveryFolder& folder, const std::u16string& name) {
    if (!IsRecordingFileName(name)) {
        return Outcome::Skipped;
    }
    const RecoveryCandidate candidate = folder.openUnlessInUse(name);
    if (!candidate.file) {
        return Outcome::Skipped;
    }
    ByteFile& file = *candidate.file;
    // Only a file in the fragmented form a recording is written in is a
    // candidate; a finished one has no mvex.
    const Mp4FileHead head = ReadMp4FileHead(file);
    if (!head.fragmented) {
        return Outcome::Skipped;
    }
    if (!head.writtenHere && candidate.unchangedForMs.value_or(0) < kUnmarkedRecordingQuietMs) {
        return Outcome::Skipped;
    }
    const std::optional<Mp4FinishPlan> plan = PlanMp4Finish(file);
    if (!plan) {
        return Outcome::Refused;
    }
    if (AppendRegularMoov(file, *plan) != CaptureError::Ok ||
        CommitRegularMoov(file, *plan) != CaptureError::Ok) {
        return Outcome::Failed;
    }
    return Outcome::Finished;
}

// Out of memory while reading one file is that file's fault: it is left as
// it is, and the next one is tried.
Outcome RecoverOneWithinMemory(RecoveryFolder& folder, const std::u16string& name) {
    try {
        return RecoverOne(folder, name);
    } catch (const std::bad_alloc&) {
        return Outcome::Refused;
    } catch (const std::length_error&) {
        return Outcome::Refused;
    }
}

}  // namespace

RecoveryReport RecoverUnfinishedRecordings(RecoveryFolder& folder, const std::atomic<bool>* stop) {
    RecoveryReport report;
    for (const std::u16string& name : folder.mp4FileNames()) {
        if (stop != nullptr && stop->load()) {
            break;
        }
        switch (RecoverOneWithinMemory(folder, name)) {
            case Outcome::Skipped:
                break;
            case Outcome::Finished:
                ++report.finished;
                break;
            case Outcome::Failed:
                ++report.failed;
                break;
            case Outcome::Refused:
                ++report.refused;
                folder.reportRefused(name);
                break;
        }
    }
    return report;
}

RecoveryInBackground::RecoveryInBackground(std::unique_ptr<RecoveryFolder> folder)
    : folder_(std::move(folder)) {
    try {
        thread_ = std::thread([this] {
            folder_->nameRecoveryThread();
            report_ = RecoverUnfinishedRecordings(*folder_, &stop_);
        });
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
