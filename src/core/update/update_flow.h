#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/update/download_outcome.h"
#include "core/update/update_decision.h"

namespace kestrelia {

// The update's windows and the installer, as the flow sees them. All on the
// user-interface thread, each returning once the user is done with it.
class UpdateView {
  public:
    virtual ~UpdateView() = default;
    // The offer with OK and Cancel, owned by the control window; true for OK.
    virtual bool confirmUpdate(std::u16string_view text) = 0;
    // Boxes owned by the control window: "Update Error" with the warning
    // icon, "Update Failed" with the error icon.
    virtual void showUpdateError(std::u16string_view text) = 0;
    virtual void showUpdateFailed(std::u16string_view text) = 0;
    // Shows the progress window and downloads the installer on a worker
    // while the rest of the program keeps working. A file that did not
    // succeed is deleted.
    virtual DownloadOutcome runDownload(const std::u16string& url,
                                        const std::optional<Sha256Digest>& expectedDigest) = 0;
    // Hands the downloaded installer to the system. False when it could not
    // be started at all; a user who refuses elevation still counts as a start.
    virtual bool launchInstaller() = 0;
};

// Where the version whose installer was launched is remembered, so that it
// is not offered again.
class AcknowledgedVersionStore {
  public:
    virtual ~AcknowledgedVersionStore() = default;
    virtual void saveAcknowledgedVersion(std::u16string_view version) = 0;
};

enum class UpdateFlowEnd : uint8_t { Dismissed, Failed, Cancelled, Installed };

inline constexpr std::u16string_view kInstallerNotStartedText =
    u"The installer could not be started.";

// The prompt, the download and the hand-over to the installer. Installed
// means the program should now end, finishing any recording first.
UpdateFlowEnd RunUpdateFlow(const UpdateInfo& offer, UpdateView& view,
                            AcknowledgedVersionStore& acknowledged);

}  // namespace kestrelia
