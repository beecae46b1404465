#include "core/update/update_flow.h"

#include "core/update/download_plan.h"
#include "core/update/update_texts.h"

namespace kestrelia {

UpdateFlowEnd RunUpdateFlow(const UpdateInfo& offer, UpdateView& view,
                            AcknowledgedVersionStore& acknowledged) {
    if (!view.confirmUpdate(UpdatePromptText(offer))) {
        return UpdateFlowEnd::Dismissed;  // offered again at the next start
    }
    const DownloadPlan plan = PlanDownload(offer);
    switch (plan.kind) {
        case DownloadPlanKind::NoUrl:
            view.showUpdateError(kNoDownloadUrlText);
            return UpdateFlowEnd::Failed;
        case DownloadPlanKind::Unverifiable:
            view.showUpdateError(kUnverifiableUpdateText);
            return UpdateFlowEnd::Failed;
        case DownloadPlanKind::InvalidUrl:
            view.showUpdateFailed(DownloadErrorText(DownloadError::InvalidUrl, 0));
            return UpdateFlowEnd::Failed;
        case DownloadPlanKind::Download:
            break;
    }
    const DownloadOutcome outcome = view.runDownload(offer.downloadUrl, plan.expectedDigest);
    if (outcome.end == DownloadEnd::Cancelled) {
        return UpdateFlowEnd::Cancelled;
    }
    if (outcome.end == DownloadEnd::Failed) {
        view.showUpdateFailed(outcome.failureText);
        return UpdateFlowEnd::Failed;
    }
    if (!view.launchInstaller()) {
        // Nothing ran: the version must come back at the next start.
        view.showUpdateFailed(kInstallerNotStartedText);
        return UpdateFlowEnd::Failed;
    }
    // Recorded once the installer was started, whether or not the user let
    // it run elevated: the same version is not offered again.
    acknowledged.saveAcknowledgedVersion(offer.version);
    return UpdateFlowEnd::Installed;
}

}  // namespace kestrelia
