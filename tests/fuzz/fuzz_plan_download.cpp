// The decision to download an offered installer, on any URL and checksum
// field: an installer is fetched only over https or against a digest, and
// the digest held to is the one the field spells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/ascii_prefix.h"
#include "core/update/download_plan.h"
#include "core/update/utf8.h"

// Input: the URL, a newline, then the "sha256" field's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    kestrelia::UpdateInfo info;
    info.version = u"9.9.9";
    info.downloadUrl = kestrelia::DecodeUtf8(input.substr(0, split));
    if (split != std::string_view::npos) {
        info.sha256Hex = std::string(input.substr(split + 1));
    }
    const kestrelia::DownloadPlan plan = kestrelia::PlanDownload(info);
    const bool https = kestrelia::StartsWithNoCase(info.downloadUrl, u"https://");
    const bool http = kestrelia::StartsWithNoCase(info.downloadUrl, u"http://");
    const std::optional<kestrelia::Sha256Digest> spelled =
        kestrelia::ParseSha256Hex(info.sha256Hex);
    if ((plan.kind == kestrelia::DownloadPlanKind::NoUrl) != info.downloadUrl.empty()) {
        std::abort();
    }
    if (plan.kind == kestrelia::DownloadPlanKind::Download) {
        if (!https && !(http && plan.expectedDigest)) {
            std::abort();  // plain http without a digest to hold it to
        }
        if (plan.expectedDigest != spelled || (!info.sha256Hex.empty() && !spelled)) {
            std::abort();
        }
    } else if (plan.expectedDigest) {
        std::abort();
    }
    return 0;
}
