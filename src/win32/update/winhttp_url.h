#pragma once

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

namespace kestrelia {

// An absolute http or https URL as WinHTTP splits it.
struct HttpUrlParts {
    std::wstring host;
    std::wstring path;
    INTERNET_PORT port = 0;  // the URL's own, or the scheme's default
    bool secure = false;     // https: the request is opened with WINHTTP_FLAG_SECURE
};

// Nothing for a URL that WinHTTP cannot split: no scheme, or a host of more
// than 255 units or a path of more than 511, which overflow the fixed
// buffers that the split writes into.
std::optional<HttpUrlParts> SplitHttpUrl(const std::u16string& url);

// The flags WinHttpOpenRequest takes for these parts.
inline DWORD RequestFlags(const HttpUrlParts& parts) {
    return parts.secure ? WINHTTP_FLAG_SECURE : 0;
}

// The agent string of every session the updater opens.
std::wstring UpdaterUserAgent();

}  // namespace kestrelia
