/*
 * Fetches the version reply from the check address and lets DecideUpdate turn it into an offer; a
 * failed fetch gives an empty reply, which DecideUpdate rejects.
 */
#include "core/update/update_check.h"

#include "core/update/update_texts.h"

namespace kestrelia {

std::optional<UpdateInfo> CheckForUpdate(HttpClient& client, std::u16string_view baseUrlOverride,
                                         std::u16string_view acknowledgedVersion) {
    const std::string reply = client.getText(UpdateCheckUrl(baseUrlOverride));
    UpdateInfo info;
    if (!DecideUpdate(reply, acknowledgedVersion, info)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace kestrelia
