#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/update/sha256.h"
#include "core/update/update_decision.h"

namespace kestrelia {

enum class DownloadPlanKind : uint8_t {
    NoUrl,         // the offer names no installer
    InvalidUrl,    // neither http nor https
    Unverifiable,  // plain http without a checksum, or a checksum that is no digest
    Download,
};

struct DownloadPlan {
    DownloadPlanKind kind = DownloadPlanKind::NoUrl;
    // What the file must hash to, when the offer carried a checksum.
    std::optional<Sha256Digest> expectedDigest;
};

// Decides, before anything is fetched, whether the offered installer may be
// downloaded: an executable that will run with elevation comes over https,
// or with a checksum that its bytes are then held to.
DownloadPlan PlanDownload(const UpdateInfo& info);

// The name under which an installer from `url` is saved where the platform
// has no fixed installer name: the URL's last path segment when it is a
// plain file name, else "Kestrelia-Setup". Never a path: no separators, no
// leading dot.
std::u16string InstallerFileNameFromUrl(std::u16string_view url);

}  // namespace kestrelia
