#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "win32/update/winhttp_async_request.h"
#include "win32/update/winhttp_client.h"
#include "win32/update/winhttp_handle.h"
#include "win32/update/winhttp_url.h"

namespace kestrelia {

namespace {

struct EventCloser {
    void operator()(HANDLE event) const { CloseHandle(event); }
};

}  // namespace

std::string WinHttpClient::getText(const std::u16string& url) {
    const std::optional<HttpUrlParts> parts = SplitHttpUrl(url);
    if (!parts) {
        return {};
    }
    // One deadline for the whole reply: WinHTTP's own timeouts restart with
    // every byte, so a server that trickles would never meet them.
    const ULONGLONG deadlineTick =
        GetTickCount64() + static_cast<ULONGLONG>(replyLimits_.total.count());
    const WinHttpHandle session(
        WinHttpOpen(UpdaterUserAgent().c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    // Never set: only the deadline ends a wait early.
    const std::unique_ptr<void, EventCloser> never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!session || !never) {
        return {};
    }
    const WinHttpHandle connection(
        WinHttpConnect(session.get(), parts->host.c_str(), parts->port, 0));
    AsyncWinHttpRequest request(connection.get(), *parts, never.get(), deadlineTick);
    if (!request.opened()) {
        return {};
    }
    AsyncStep step = request.send();
    if (step == AsyncStep::Completed) {
        step = request.receiveResponse();
    }
    // The status is not looked at: an error page's body is returned like any
    // other, and the JSON readers find nothing in it. A reply that breaks
    // off, runs past the limit or the deadline gives nothing: its start
    // could name an installer without the checksum that followed.
    std::string body;
    while (step == AsyncStep::Completed) {
        DWORD availableBytes = 0;
        if (request.queryDataAvailable(availableBytes) != AsyncStep::Completed) {
            return {};
        }
        if (availableBytes == 0) {
            return body;
        }
        if (availableBytes > replyLimits_.maxBytes - body.size()) {
            return {};
        }
        const uint8_t* data = nullptr;
        DWORD readBytes = 0;
        step = request.read(availableBytes, data, readBytes);
        if (step == AsyncStep::Completed && readBytes == 0) {
            return body;
        }
        body.append(reinterpret_cast<const char*>(data), readBytes);
    }
    return {};
}

}  // namespace kestrelia
