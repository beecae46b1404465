/*
 * Decides from the service's reply whether to offer an update, and trims the stored acknowledged
 * version to the form it is compared in.
 */
#include "core/update/update_decision.h"

#include "core/app/product.h"
#include "core/update/json_field.h"
#include "core/update/utf8.h"
#include "core/update/version.h"

namespace kestrelia {

std::u16string_view AcknowledgedVersionPrefix(std::u16string_view stored) {
    const std::u16string_view bounded = stored.substr(0, kAcknowledgedVersionMaxUnits);
    // With no NUL, find gives npos and the whole bounded text is kept.
    return bounded.substr(0, bounded.find(u'\0'));
}

bool DecideUpdate(std::string_view replyBody, std::u16string_view acknowledgedVersion,
                  UpdateInfo& info) {
    if (replyBody.empty() || !JsonGetBool(replyBody, "available")) {
        return false;
    }
    info.version = Utf8ToWide(JsonGetString(replyBody, "version"));
    info.changelog = Utf8ToWide(JsonGetString(replyBody, "changelog"));
    info.downloadUrl = Utf8ToWide(JsonGetString(replyBody, "download_url"));
    // Kept as the reply's bytes, with no UTF-16 conversion.
    info.sha256Hex = JsonGetString(replyBody, "sha256");

    if (info.version.empty() || !IsNewerVersion(info.version, kRunningVersion)) {
        return false;
    }
    // An exact comparison: only an offered version equal to the trimmed acknowledged one is held
    // back.
    return AcknowledgedVersionPrefix(acknowledgedVersion) != info.version;
}

}  // namespace kestrelia
