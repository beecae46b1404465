/*
 * Splits an http or https URL into the host, path, port and scheme flag that WinHTTP's connect and
 * open calls take, through fixed stack buffers that WinHttpCrackUrl fills, and supplies the agent
 * string for sessions.
 */
#include "win32/update/winhttp_url.h"

#include <array>

#include "core/update/update_texts.h"

namespace kestrelia {

namespace {

constexpr DWORD kHostBufferUnits = 256;
constexpr DWORD kPathBufferUnits = 512;

}  // namespace

std::optional<HttpUrlParts> SplitHttpUrl(const std::u16string& url) {
    std::array<wchar_t, kHostBufferUnits> host{};
    std::array<wchar_t, kPathBufferUnits> path{};
    URL_COMPONENTS components{};
    components.dwStructSize = sizeof(components);
    components.lpszHostName = host.data();
    components.dwHostNameLength = kHostBufferUnits;
    components.lpszUrlPath = path.data();
    components.dwUrlPathLength = kPathBufferUnits;
    // Length 0 below makes WinHttpCrackUrl read up to the terminator this copy provides.
    const std::wstring terminated(url.begin(), url.end());
    if (!WinHttpCrackUrl(terminated.c_str(), 0, 0, &components)) {
        return std::nullopt;
    }
    HttpUrlParts parts;
    // The split rewrites both lengths to the units it copied, terminator excluded.
    parts.host.assign(host.data(), components.dwHostNameLength);
    parts.path.assign(path.data(), components.dwUrlPathLength);
    parts.port = components.nPort;
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    return parts;
}

std::wstring UpdaterUserAgent() {
    return std::wstring(kUpdaterUserAgent.begin(), kUpdaterUserAgent.end());
}

}  // namespace kestrelia
