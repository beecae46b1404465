#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "update/winhttp_client.h"
#include "update/winhttp_handle.h"
#include "update/winhttp_url.h"

namespace kestrelia {

std::string WinHttpClient::getText(const std::u16string& url) {
    const std::optional<HttpUrlParts> parts = SplitHttpUrl(url);
    if (!parts) {
        return {};
    }
    const WinHttpHandle session(WinHttpOpen(UpdaterUserAgent().c_str(),
                                            WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return {};
    }
    // A failed connect, request or send is not checked on its own: it leaves
    // a null handle or a request without a response, and the first query for
    // data then fails, which ends in the same empty body.
    const WinHttpHandle connection(
        WinHttpConnect(session.get(), parts->host.c_str(), parts->port, 0));
    const WinHttpHandle request(
        WinHttpOpenRequest(connection.get(), L"GET", parts->path.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, RequestFlags(*parts)));
    if (WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                           0, 0, 0)) {
        WinHttpReceiveResponse(request.get(), nullptr);
    }
    // The status is not looked at: an error page's body is returned like any
    // other, and the JSON readers find nothing in it.
    std::string body;
    for (;;) {
        DWORD availableBytes = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &availableBytes) || availableBytes == 0) {
            break;
        }
        std::vector<char> chunk(availableBytes);
        DWORD readBytes = 0;
        if (!WinHttpReadData(request.get(), chunk.data(), availableBytes, &readBytes)) {
            break;
        }
        body.append(chunk.data(), readBytes);
    }
    return body;
}

}  // namespace kestrelia
