#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelia {

struct UpdateInfo {
    std::u16string version;
    std::u16string changelog;
    std::u16string downloadUrl;
    // The installer's SHA-256 as the reply gave it, when it gave one.
    std::string sha256Hex;
};

inline constexpr std::u16string_view kVersionEndpointPath = u"/api/version/latest";

// The acknowledged version is read through a 128-byte buffer: at most this
// many UTF-16 units of the stored value take part in the comparison.
inline constexpr size_t kAcknowledgedVersionMaxUnits = 64;

// The acknowledged version as the check compares it: the stored text up to
// its first NUL, and never more than kAcknowledgedVersionMaxUnits units.
std::u16string_view AcknowledgedVersionPrefix(std::u16string_view stored);

// Decides from the service's reply body whether an update is offered: the
// reply says "available", names a version newer than the running one, and
// that version is not the acknowledged one. The reply's three text fields are
// filled into info whenever "available" is true, offered or not.
bool DecideUpdate(std::string_view replyBody, std::u16string_view acknowledgedVersion,
                  UpdateInfo& info);

}  // namespace kestrelia
