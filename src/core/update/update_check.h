#pragma once

#include <optional>
#include <string_view>

#include "core/update/http_client.h"
#include "core/update/update_decision.h"

namespace kestrelia {

// Asks the service for the latest version (blocking: the check's own
// thread). The offer, or nothing when there is none or anything failed.
std::optional<UpdateInfo> CheckForUpdate(HttpClient& client, std::u16string_view baseUrlOverride,
                                         std::u16string_view acknowledgedVersion);

}  // namespace kestrelia
