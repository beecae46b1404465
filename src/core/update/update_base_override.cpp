/*
 * Checks the KESTRELIA_UPDATE_URL value. An https address with anything after the scheme is kept
 * as it stands. An http address is kept only when its authority is an exact loopback IP literal
 * with an optional numeric port. The helpers check the text without normalising it, so any
 * spelling they do not recognise is refused.
 */
#include "core/update/update_base_override.h"

#include "core/update/ascii_prefix.h"

#include <algorithm>
#include <cstdint>

namespace kestrelia {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// 1..65535, digits only.
bool IsPort(std::u16string_view text) {
    // More than five digits is refused before summing, which also keeps value far inside uint32_t.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    uint32_t value = 0;
    for (const char16_t c : text) {
        if (!IsDigit(c)) {
            return false;
        }
        value = value * 10 + (c - u'0');
    }
    return value >= 1 && value <= 65535;
}

// Four decimal parts of 0..255 without leading zeros, the first 127.
bool IsLoopbackIpv4(std::u16string_view host) {
    int parts = 0;
    size_t start = 0;
    for (;;) {
        // With no further dot, find gives npos and the min turns it into the end of host, so the
        // last part runs to the end.
        const size_t end = std::min(host.find(u'.', start), host.size());
        const std::u16string_view part = host.substr(start, end - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == u'0')) {
            return false;
        }
        uint32_t value = 0;
        for (const char16_t c : part) {
            if (!IsDigit(c)) {
                return false;
            }
            value = value * 10 + (c - u'0');
        }
        if (value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        // E.g. "127.1" reaches the end after two parts and fails; "127.0.0.1." fails on its empty
        // last part.
        if (end == host.size()) {
            return parts == 4;
        }
        start = end + 1;
    }
}

bool IsLoopbackAuthority(std::u16string_view authority) {
    std::u16string_view host = authority;
    std::u16string_view port;
    // The bracketed form is matched without regard to case; what follows must be empty or a colon
    // and a port, so "[::1]@host" fails.
    if (StartsWithNoCase(authority, u"[::1]")) {
        host = authority.substr(0, 5);
        port = authority.substr(5);
        if (!port.empty() && (port[0] != u':' || !IsPort(port.substr(1)))) {
            return false;
        }
        return true;
    }
    const size_t colon = authority.find(u':');
    if (colon != std::u16string_view::npos) {
        host = authority.substr(0, colon);
        if (!IsPort(authority.substr(colon + 1))) {
            return false;
        }
    }
    return IsLoopbackIpv4(host);
}

}  // namespace

UpdateBaseOverride ChooseUpdateBase(std::u16string_view value) {
    // An unset variable gives no override and no complaint.
    if (value.empty()) {
        return {};
    }
    // Something must follow the eight-byte scheme; otherwise any https value is kept unchanged,
    // case included.
    if (StartsWithNoCase(value, u"https://") && value.size() > 8) {
        return {std::u16string(value), {}};
    }
    if (StartsWithNoCase(value, u"http://")) {
        const std::u16string_view rest = value.substr(7);
        // The authority ends where the path, query or fragment begins. A
        // backslash or an "@" before that is refused with it: clients differ
        // on whether they end the host or start it.
        const std::u16string_view authority = rest.substr(0, rest.find_first_of(u"/?#"));
        if (IsLoopbackAuthority(authority)) {
            return {std::u16string(value), {}};
        }
    }
    // A refused value gives an empty base, so the service's own address is used, along with the
    // complaint.
    return {{},
            "KESTRELIA_UPDATE_URL ignored: only https, or http to 127.x.x.x or [::1], may replace "
            "the update service's address."};
}

}  // namespace kestrelia
