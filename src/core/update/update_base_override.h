#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// What KESTRELIA_UPDATE_URL makes of the service's address. Over plain
// http the offer and its checksum would arrive on the same unprotected
// connection as the installer they vouch for, which then runs elevated; so
// only https, or http to this machine's loopback (tests, a local staging
// server), may replace it.
struct UpdateBaseOverride {
    std::u16string base;    // empty: the service's own address
    std::string complaint;  // one line for standard error when the value was refused
};

// value: the variable's text, empty when it is unset. Loopback means an IP
// literal, 127.x.x.x or [::1]; a name, user information ("127.0.0.1@host")
// or any other spelling of a number is refused rather than interpreted.
UpdateBaseOverride ChooseUpdateBase(std::u16string_view value);

}  // namespace kestrelia
